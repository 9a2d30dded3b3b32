# Renderer tile layer: a frame's placement and lit rendition of the cells,
# and their drawing into the target.
add_executable(tile_bench ${CMAKE_CURRENT_LIST_DIR}/tile_bench.cpp)
target_link_libraries(tile_bench PRIVATE renderer_shared benchmark::benchmark benchmark::benchmark_main)
# The same cases over morva4's own tile drawing (the cell copiers), so that
# the two drawings of BM_TileDraw can be read side by side.
add_executable(tile_bench_morva4 ${CMAKE_CURRENT_LIST_DIR}/tile_bench.cpp)
target_link_libraries(tile_bench_morva4 PRIVATE morva4_core benchmark::benchmark benchmark::benchmark_main)
