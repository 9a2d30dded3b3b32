# Arbitrary bytes as story source through CRavelo::Compile, then a new game
# and an event against whatever compiled.
add_executable(fuzz_story_core ${CMAKE_CURRENT_LIST_DIR}/story_core_fuzz.cpp)
target_link_libraries(fuzz_story_core PRIVATE ravelo_core)
target_link_options(fuzz_story_core PRIVATE -fsanitize=fuzzer)
