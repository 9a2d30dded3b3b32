# Installs the build into a fresh PREFIX and checks that the prefix holds what
# a host needs: the deliverables that are built, packtool, the host headers,
# the platform stand-in's headers and its library.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected
  ${LIBDIR}/libRavelo.so ${LIBDIR}/libTavDialogSystem.so ${LIBDIR}/libmorva3.so ${LIBDIR}/libmorva4.so
  ${LIBDIR}/libplatform.so
  ${BINDIR}/packtool
  ${INCLUDEDIR}/Morvane.h ${INCLUDEDIR}/MorvaneRender.h ${INCLUDEDIR}/Ravelo.h ${INCLUDEDIR}/TavDialogSystem.h)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the installed prefix lacks ${file}")
  endif()
endforeach()
# Every header that an installed header includes is installed too.
file(GLOB_RECURSE headers ${PREFIX}/${INCLUDEDIR}/*.h)
foreach(header IN LISTS headers)
  file(STRINGS ${header} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
    if(NOT EXISTS ${PREFIX}/${INCLUDEDIR}/${name})
      message(FATAL_ERROR "${header} includes ${name}, which is not installed")
    endif()
  endforeach()
endforeach()
