# Lights, occluders, the ambient field and the shroud map driven by fuzzer
# bytes, followed by light-grid computations.
add_executable(fuzz_lighting ${CMAKE_CURRENT_LIST_DIR}/lighting_fuzz.cpp)
target_link_libraries(fuzz_lighting PRIVATE renderer_shared)
target_link_options(fuzz_lighting PRIVATE -fsanitize=fuzzer)
