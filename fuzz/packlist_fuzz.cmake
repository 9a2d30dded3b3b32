# fuzz_packlist: arbitrary bytes as the list file of `packtool compile`, with
# the pack it writes read back.
add_executable(fuzz_packlist ${CMAKE_CURRENT_LIST_DIR}/packlist_fuzz.cpp)
target_link_libraries(fuzz_packlist PRIVATE pack_core)
target_link_options(fuzz_packlist PRIVATE -fsanitize=fuzzer)
