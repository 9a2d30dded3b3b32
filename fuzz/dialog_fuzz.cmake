# fuzz_dialog: the dialog engine over damaged trees, texts and state files.
add_executable(fuzz_dialog ${CMAKE_CURRENT_LIST_DIR}/dialog_fuzz.cpp)
target_link_libraries(fuzz_dialog PRIVATE tavdialog_core)
target_link_options(fuzz_dialog PRIVATE -fsanitize=fuzzer)
