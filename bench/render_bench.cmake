# Renderer core: row copy, opaque blits (the scattered 200-sprite scene and the
# solid-shape one), mirrored and silhouette blits, and the full-screen glow add
# and multiply, each with the MMX flag on and off.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE renderer_shared benchmark::benchmark benchmark::benchmark_main)
