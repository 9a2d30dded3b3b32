# fuzz_story_merge: arbitrary bytes as the merge file "story_merge.dat" of a
# loaded story with goals, through CRavelo::Merge.
# fuzz_story_patch: arbitrary bytes as a patch file, through
# CRavelo::ApplyPatchFile. Both then run events, a save and the clean-up.
add_executable(fuzz_story_merge ${CMAKE_CURRENT_LIST_DIR}/story_patch_fuzz.cpp)
target_compile_definitions(fuzz_story_merge PRIVATE STORY_FUZZ_MERGE)
add_executable(fuzz_story_patch ${CMAKE_CURRENT_LIST_DIR}/story_patch_fuzz.cpp)
foreach(target fuzz_story_merge fuzz_story_patch)
  target_link_libraries(${target} PRIVATE ravelo_core)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
