# Sprite conversion, the structural check, the sprite walkers, and the
# renderer object's operations that take a host's sprite.
add_executable(fuzz_sprite ${CMAKE_CURRENT_LIST_DIR}/sprite_fuzz.cpp)
target_link_libraries(fuzz_sprite PRIVATE morva3_core platform)
target_link_options(fuzz_sprite PRIVATE -fsanitize=fuzzer)
