#pragma once
// The story that the story-file tests save and load, and that the seed
// writer (file_seed_writer.cpp) saves among the story-file fuzz seeds.
#include <cstdint>
#include <map>
#include <string>

namespace filetest {

inline const char* const kStory =
    "version \"Chapter One\"\n"
    "option debug_trace\n"
    "type { Person, 4 }\n"
    "object { Bob, 4, (7,0,0,0) }\n"
    "event Died((INTEGER)_X) (1,0,0,0)\n"
    "event Met((Person)_P) (2,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "call Greet((Person)_P) (11,0,0,0)\n"
    "INIT { Hates(1, 2); Hates(1, 3); Name(\"Ann\", 2.5); }\n"
    "Goal(1).Title(\"Main\");\n"
    "Goal(2).SubGoal(1);\n"
    "Goal(1) { INIT { Say(100); } }\n"
    "Goal(2) { KB { IF Died(_X) AND _X == 9 THEN GoalCompleted; } EXIT { Say(200); } }\n"
    "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y) THEN Say(_Y);\n"
    "     IF Met(_P) THEN Greet(_P); Seen(_P); }\n";

inline const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}, {11, "Greet"}};

}  // namespace filetest
