# Stories built from pieces of the story language, compiled, then fired with
# random host events and host answers.
add_executable(fuzz_story_events ${CMAKE_CURRENT_LIST_DIR}/story_events_fuzz.cpp)
target_link_libraries(fuzz_story_events PRIVATE ravelo_core)
target_link_options(fuzz_story_events PRIVATE -fsanitize=fuzzer)
