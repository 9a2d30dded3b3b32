# The event road under a growing story: one join with a negation, idle rules
# that wait for keys that never come, and copies of the rule that fires.
add_executable(story_event_bench ${CMAKE_CURRENT_LIST_DIR}/story_event_bench.cpp)
target_link_libraries(story_event_bench PRIVATE ravelo_core benchmark::benchmark benchmark::benchmark_main)
