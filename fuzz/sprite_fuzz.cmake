# Sprite conversion, the structural check and the sprite walkers.
add_executable(fuzz_sprite ${CMAKE_CURRENT_LIST_DIR}/sprite_fuzz.cpp)
target_link_libraries(fuzz_sprite PRIVATE renderer_shared)
target_link_options(fuzz_sprite PRIVATE -fsanitize=fuzzer)
