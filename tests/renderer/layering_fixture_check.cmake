cmake_minimum_required(VERSION 3.25)
# The layering check over its fixture (layering/), a tree whose core header
# includes a frame header: passes only when the check fails, with its one
# fault, that include. Printing the fault and then passing is a failure here.
# cmake -DCHECK=<layering_check.cmake> -DRENDERER=<the fixture> -P layering_fixture_check.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DRENDERER=${RENDERER} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a core header that includes a frame header:\n${output}")
endif()
if(NOT output MATCHES "core/Low.h: includes High.h from frame/" OR NOT output MATCHES "renderer layering: 1 fault")
  message(FATAL_ERROR "the check failed, but not with the one fault of core/Low.h:\n${output}")
endif()
