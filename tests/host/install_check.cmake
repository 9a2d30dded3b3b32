# Installs the build into a fresh PREFIX and checks that the prefix holds what
# a host needs: the deliverables that are built, packtool, the host headers,
# the platform stand-in's headers and its library. First, the README's install
# command must name the build folder that its set-up command (./run.sh) makes,
# so that a newcomer can run it right after the set-up.
file(STRINGS ${SOURCE_DIR}/README.md install_lines REGEX "cmake --install [^ ]+ --prefix")
string(REGEX MATCH "cmake --install ([^ ]+) --prefix" install_command "${install_lines}")
set(install_folder "${CMAKE_MATCH_1}")
file(STRINGS ${SOURCE_DIR}/run.sh configure_lines REGEX "^cmake -S [^ ]+ -B [^ ]+")
string(REGEX MATCH "-B ([^ ]+)" configure_command "${configure_lines}")
set(run_folder "${CMAKE_MATCH_1}")
if(install_folder STREQUAL "" OR run_folder STREQUAL "")
  message(FATAL_ERROR "no install command in README.md or no configure command in run.sh")
endif()
if(NOT install_folder STREQUAL run_folder)
  message(FATAL_ERROR "README.md installs from ${install_folder}, but ./run.sh builds ${run_folder}")
endif()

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
