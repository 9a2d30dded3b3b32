# Whole frames of the frame scene through the plug-ins (loaded with dlopen,
# driven by the shared scene player), and lit sprites through the entity
# cache against a plain per-pixel loop.
add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
target_include_directories(frame_bench PRIVATE ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(frame_bench PRIVATE morvane_scene ${CMAKE_DL_LIBS} benchmark::benchmark benchmark::benchmark_main)
foreach(plugin morva3 morva4 morva1)
  string(TOUPPER ${plugin} macro)
  target_compile_definitions(frame_bench PRIVATE ${macro}_LIBRARY="$<TARGET_FILE:${plugin}>")
  add_dependencies(frame_bench ${plugin})
endforeach()
