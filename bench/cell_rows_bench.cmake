# morva4's four cell row copiers against memcpy of the same rows.
add_executable(cell_rows_bench ${CMAKE_CURRENT_LIST_DIR}/cell_rows_bench.cpp)
target_link_libraries(cell_rows_bench PRIVATE morva4_core benchmark::benchmark benchmark::benchmark_main)
