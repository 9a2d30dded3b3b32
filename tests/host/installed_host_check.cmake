# Compiles SOURCE against the installed PREFIX alone (its headers, its
# libraries) with the language standard STD and the extra FLAGS, then runs it
# in a fresh WORK directory on the PARTS named.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(lib ${PREFIX}/${LIBDIR})
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${CXX} -std=${STD} -Wall -Wextra -Werror ${extra} -I${PREFIX}/${INCLUDEDIR}
                        ${SOURCE} -o ${WORK}/host -L${lib} -lRavelo -lTavDialogSystem -lplatform -ldl
                        -Wl,-rpath,${lib}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host does not build against ${PREFIX} as ${STD}")
endif()
execute_process(COMMAND ${WORK}/host ${lib} ${PARTS} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host built as ${STD} failed: ${rc}")
endif()
