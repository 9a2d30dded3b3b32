add_executable(bench_story_compile ${CMAKE_CURRENT_LIST_DIR}/story_compile_bench.cpp)
target_link_libraries(bench_story_compile PRIVATE ravelo_core benchmark::benchmark benchmark::benchmark_main)
