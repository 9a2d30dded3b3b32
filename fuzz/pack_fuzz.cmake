# fuzz_pack: opens arbitrary bytes as a pack and reads every entry back.
add_executable(fuzz_pack ${CMAKE_CURRENT_LIST_DIR}/pack_fuzz.cpp)
target_link_libraries(fuzz_pack PRIVATE pack_core)
target_link_options(fuzz_pack PRIVATE -fsanitize=fuzzer)
