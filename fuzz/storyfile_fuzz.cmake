# fuzz_storyfile: loads arbitrary bytes as a story file, then runs events,
# a save and the clean-up on whatever loaded.
add_executable(fuzz_storyfile ${CMAKE_CURRENT_LIST_DIR}/storyfile_fuzz.cpp)
target_link_libraries(fuzz_storyfile PRIVATE ravelo_core)
target_link_options(fuzz_storyfile PRIVATE -fsanitize=fuzzer)
