// Writes the story-file fuzz target's seeds (fuzz/seeds/storyfile): saves of
// an empty story, of a running game before and after a goal completes, and
// of a network with procedures, negations and a query. Not a test: run by
// scripts/write_storyfile_seeds.sh, or as
//   story_seed_writer <seed folder>
// It runs in the story-file tests' fixture, so the saves carry the same
// fixed clock and renewed seeds differ only where the engine's output did.
#include <cstring>

#include "file_story.h"
#include "file_support.h"

using namespace filetest;

namespace {

std::filesystem::path g_seedFolder;

class SeedWriter : public FileTest {};

TEST_F(SeedWriter, WritesTheStoryFileSeeds) {
  std::filesystem::create_directories(g_seedFolder);
  auto keep = [&](const char* name) {
    ASSERT_TRUE(Save("seed.sav"));
    std::filesystem::copy_file(Path("seed.sav"), g_seedFolder / name,
                               std::filesystem::copy_options::overwrite_existing);
  };
  EngineFlags = ResolveObjects;
  std::strcpy(StoryVersion, "empty");
  keep("empty.sav");
  Start(kStory, kNames);
  Fire(1, 1);
  keep("story.sav");
  Fire(1, 9);
  keep("goal_completed.sav");
  Start(
      "version \"net\"\noption debug_trace\n"
      "event A((INTEGER)_X) (1,0,0,0)\n"
      "event B((INTEGER)_X, (REAL)_R) (2,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
      "INIT { F(1, \"s\"); }\n"
      "KB { PROC P((INTEGER)_X) THEN Say(_X);\n"
      "     IF A(_X) AND NOT F(_X, (STRING)_) AND _X > 2 THEN P(_X); G(_X);\n"
      "     IF B(_X, _R) AND Ask(_X, _Y) AND G(_Y) THEN Say(_Y); !1; }\n"
      "Goal(1).Title(\"t\");\nGoal(2).SubGoal(1);\nGoal(1).SubGoals(AND);\n"
      "Goal(2) { KB { IF A(_X) AND _X == 7 THEN GoalCompleted; } EXIT { Say(2); } }\n",
      kNames);
  Fire(1, 3);
  keep("network.sav");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: story_seed_writer <seed folder>\n");
    return 2;
  }
  // Absolute: the fixture works in a folder of its own.
  g_seedFolder = std::filesystem::absolute(argv[1]);
  return RUN_ALL_TESTS();
}
