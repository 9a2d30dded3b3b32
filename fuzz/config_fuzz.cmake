# fuzz_config: arbitrary bytes as the renderer plug-in's configuration file,
# through LoadConfiguration, the start-up that applies it, one frame and the
# shut-down.
add_executable(fuzz_config ${CMAKE_CURRENT_LIST_DIR}/config_fuzz.cpp)
target_link_libraries(fuzz_config PRIVATE morva3_core platform)
target_link_options(fuzz_config PRIVATE -fsanitize=fuzzer)
