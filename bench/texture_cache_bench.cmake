# The Direct3D plug-in's texture cache: uploads per kind, texture format,
# staging and MMX flag; shadow building; slot-cache hits and misses; the
# pool build of one apply.
add_executable(texture_cache_bench ${CMAKE_CURRENT_LIST_DIR}/texture_cache_bench.cpp)
target_link_libraries(texture_cache_bench PRIVATE morva1_core benchmark::benchmark benchmark::benchmark_main)
