# Blending families, lit spans and depth writers over the 200-sprite screen:
# ns per pixel per family, format, MMX flag, run length and destination
# alignment.
add_executable(blend_bench ${CMAKE_CURRENT_LIST_DIR}/blend_bench.cpp)
target_include_directories(blend_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/renderer/core)
target_link_libraries(blend_bench PRIVATE renderer_shared benchmark::benchmark benchmark::benchmark_main)
