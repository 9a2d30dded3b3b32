# Arbitrary bytes through the story-file record readers of values, parameter
# lists, type lists, bit vectors, objects and functions.
add_executable(fuzz_story_records ${CMAKE_CURRENT_LIST_DIR}/story_records_fuzz.cpp)
target_link_libraries(fuzz_story_records PRIVATE ravelo_core)
target_link_options(fuzz_story_records PRIVATE -fsanitize=fuzzer)
