# Save and Load of a story file holding 10^5 facts and 10^3 rules.
add_executable(storyfile_bench ${CMAKE_CURRENT_LIST_DIR}/storyfile_bench.cpp)
target_link_libraries(storyfile_bench PRIVATE ravelo_core benchmark::benchmark benchmark::benchmark_main)
