# Renderer lighting: levels per corner, culling, noise, fog, shroud tables,
# light grids, and the corner lighting of a whole frame scene.
add_executable(lighting_bench ${CMAKE_CURRENT_LIST_DIR}/lighting_bench.cpp)
target_link_libraries(lighting_bench PRIVATE renderer_shared benchmark::benchmark benchmark::benchmark_main)
