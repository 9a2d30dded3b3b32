# The story engine's Rete network: events through rules, joins against fact
# data bases, fact insert/delete cycles and column-index selects.
add_executable(story_rete_bench ${CMAKE_CURRENT_LIST_DIR}/story_rete_bench.cpp)
target_link_libraries(story_rete_bench PRIVATE ravelo_core benchmark::benchmark benchmark::benchmark_main)
