# The Direct3D stand-in's rasteriser in the state combinations the Direct3D
# plug-in draws with, in Mpx/s.
add_executable(d3d_bench ${CMAKE_CURRENT_LIST_DIR}/d3d_bench.cpp)
target_link_libraries(d3d_bench PRIVATE platform benchmark::benchmark benchmark::benchmark_main)
