# Renderer tile layer: a frame's placement and lit rendition of the cells,
# and their drawing into the target.
add_executable(tile_bench ${CMAKE_CURRENT_LIST_DIR}/tile_bench.cpp)
target_link_libraries(tile_bench PRIVATE renderer_shared benchmark::benchmark benchmark::benchmark_main)
