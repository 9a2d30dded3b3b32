cmake_minimum_required(VERSION 3.25)
# A sanitizer build made the common way, with -fsanitize= in the compiler
# flags and RT_SANITIZE off, must get what the option would give it: the
# settings host test compiled without UBSan's dynamic-type check (which asks
# for the plug-in's device code and fails the test binary's link), and shared
# libraries linked without --no-undefined (the sanitizer's run time may come
# with the program). Configures the tree alone (with Ninja, whose build file
# it reads), without building it.
# cmake -DSOURCE_DIR=... -DWORK=... -DCC=... -DCXX=... -P sanitizer_flags_check.cmake
file(REMOVE_RECURSE "${WORK}")
set(flags "-fsanitize=address,undefined")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}" -G Ninja "-DCMAKE_C_COMPILER=${CC}"
          "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
          "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
          -DRT_SANITIZE=OFF -DRT_FUZZ=OFF -DRT_TESTS=ON -DRT_BENCH=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with ${flags} failed:\n${output}")
endif()

file(READ "${WORK}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(settings "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "/settings_host_test\\.cpp$")
    string(JSON settings GET "${commands}" ${i} command)
  endif()
endforeach()
set(faults)
if(settings STREQUAL "")
  list(APPEND faults "the settings host test is not compiled")
elseif(NOT settings MATCHES "-fno-sanitize=vptr")
  list(APPEND faults "the settings host test keeps UBSan's dynamic-type check")
endif()
file(STRINGS "${WORK}/build.ninja" undefined_checked REGEX "--no-undefined")
if(undefined_checked)
  list(APPEND faults "shared libraries are linked with --no-undefined")
endif()
file(REMOVE_RECURSE "${WORK}")
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${flags} in the compiler flags:\n${faults}")
endif()
