# The Direct3D stand-in's DrawPrimitive under any arguments, vertices and states.
add_executable(fuzz_d3d ${CMAKE_CURRENT_LIST_DIR}/d3d_fuzz.cpp)
target_link_libraries(fuzz_d3d PRIVATE platform)
target_link_options(fuzz_d3d PRIVATE -fsanitize=fuzzer)
