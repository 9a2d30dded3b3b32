# fuzz_story: compiles arbitrary bytes as story source through the engine,
# with a log open so that every diagnostic path runs.
add_executable(fuzz_story ${CMAKE_CURRENT_LIST_DIR}/story_fuzz.cpp)
target_link_libraries(fuzz_story PRIVATE ravelo_core)
target_link_options(fuzz_story PRIVATE -fsanitize=fuzzer)
