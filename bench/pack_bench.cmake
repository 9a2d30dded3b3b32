# pack_bench: reading entries from a pack against reading the loose files.
add_executable(pack_bench ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cpp)
target_link_libraries(pack_bench PRIVATE pack_core benchmark::benchmark)
