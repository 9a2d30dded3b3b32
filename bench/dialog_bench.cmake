# dialog_bench: loading a large tree, one conversation step, state save and load.
add_executable(dialog_bench ${CMAKE_CURRENT_LIST_DIR}/dialog_bench.cpp)
target_include_directories(dialog_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/dialog)
target_link_libraries(dialog_bench PRIVATE tavdialog_core benchmark::benchmark)
