# Arbitrary bytes as story source through CRavelo::Compile, then a new game
# and an event against whatever compiled.
add_executable(fuzz_story ${CMAKE_CURRENT_LIST_DIR}/story_fuzz.cpp)
target_link_libraries(fuzz_story PRIVATE ravelo_core)
target_link_options(fuzz_story PRIVATE -fsanitize=fuzzer)
