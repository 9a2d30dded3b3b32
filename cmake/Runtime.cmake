# Helpers shared by the deliverables' build files.

# rt_sanitizers(<list-var> <ubsan-var>)
# The sanitizers the build compiles with: those of RT_SANITIZE and RT_FUZZ,
# and every one named by -fsanitize= in the C and C++ flags (the build
# type's too). <ubsan-var> is ON when UBSan's checks (or its vptr check
# alone) are among them.
function(rt_sanitizers list_var ubsan_var)
  set(names)
  if(RT_SANITIZE OR RT_FUZZ)
    list(APPEND names address undefined)
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  string(REGEX MATCHALL "-fsanitize=[^ ]+" asked
         "${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${type}} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
  foreach(flag IN LISTS asked)
    string(REPLACE "-fsanitize=" "" flag "${flag}")
    string(REPLACE "," ";" flag "${flag}")
    list(APPEND names ${flag})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(ubsan OFF)
  if("undefined" IN_LIST names OR "vptr" IN_LIST names)
    set(ubsan ON)
  endif()
  set(${list_var} "${names}" PARENT_SCOPE)
  set(${ubsan_var} ${ubsan} PARENT_SCOPE)
endfunction()

# rt_shared_library(<target> <core-target> <version-script> [NO_INSTALL])
# Builds the deliverable's shared library from its static core library (which
# tests link directly) and limits its exports to the names in the version
# script. NO_INSTALL: a library only the tests load.
function(rt_shared_library target core script)
  add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${core} -Wl,--no-whole-archive)
  # The core's own link dependencies still have to reach the shared library.
  get_target_property(_deps ${core} INTERFACE_LINK_LIBRARIES)
  if(_deps)
    target_link_libraries(${target} PRIVATE ${_deps})
  endif()
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script})
  add_dependencies(${target} ${core})
  if(NOT "NO_INSTALL" IN_LIST ARGN)
    rt_install_library(${target})
  endif()
endfunction()

# rt_install_library(<target>)
# Installs a shared library so that it finds the libraries installed beside it
# (the platform stand-in) wherever the prefix is.
function(rt_install_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# rt_gtest(<name> SOURCES ... LIBS ... [TEST_PREFIX <prefix>] [TEST_FILTER <gtest filter>])
# One GoogleTest executable, its cases registered with CTest one by one
# (their CTest names prefixed, for cases that another binary also runs; only
# those the filter selects, for a binary that reuses another's test files).
function(rt_gtest name)
  cmake_parse_arguments(T "" "TEST_PREFIX;TEST_FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The support headers every test folder shares (tests/support/).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # The libraries under test keep their build's optimisation; the tests' own
  # code is compiled without any: optimising it costs more compile time (three
  # times as much under the sanitizers) than it saves when the tests run.
  target_compile_options(${name} PRIVATE -O0)
  # In the sanitizer build the libraries under test carry both sanitizers;
  # the tests' own code keeps AddressSanitizer (their buffers are what a
  # library reads past) but not UBSan's checks, which cost a third of its
  # compile time there.
  if(RT_UBSAN)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  # Parsing GoogleTest's headers was half of a small test file's compile
  # time (more under the sanitizers): the first test binary precompiles
  # them, and the others use its header (every test binary is compiled with
  # the same options).
  get_property(pch_owner GLOBAL PROPERTY RT_GTEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY RT_GTEST_PCH_OWNER ${name})
  endif()
  set(filter)
  if(T_TEST_FILTER)
    set(filter TEST_FILTER "${T_TEST_FILTER}")
  endif()
  # Cases are listed when CTest runs. A sanitizer build's binary took 8 s to
  # list its cases on a busy machine, past CMake's default of 5 s, which
  # stopped CTest before any test ran: the listing gets a margin instead.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "${T_TEST_PREFIX}"
    ${filter} PROPERTIES ENVIRONMENT "RT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
