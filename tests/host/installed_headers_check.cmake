# Compiles every header of the installed PREFIX on its own, as C++11 with
# -Wall -Wextra -pedantic -Werror, in a fresh WORK directory.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(include ${PREFIX}/${INCLUDEDIR})
file(GLOB_RECURSE headers RELATIVE ${include} ${include}/*.h)
if(NOT headers)
  message(FATAL_ERROR "no header installed in ${include}")
endif()
set(failed "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${WORK}/${name}.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++11 -Wall -Wextra -pedantic -Werror -fsyntax-only -I${include}
                          ${WORK}/${name}.cpp
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failed ${header})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "installed headers that do not compile alone as C++11: ${failed}")
endif()
