# The story engine's symbol tables and event argument conversion.
add_executable(story_core_bench ${CMAKE_CURRENT_LIST_DIR}/story_core_bench.cpp)
target_link_libraries(story_core_bench PRIVATE ravelo_core benchmark::benchmark benchmark::benchmark_main)
