// Story text run against a loaded story with goals, facts and objects: as
// the merge file "story_merge.dat" through CRavelo::Merge (built with
// STORY_FUZZ_MERGE), or as a patch file through CRavelo::ApplyPatchFile.
// Whatever the text did, the game then takes events, is saved and deleted.
// A merged game is also carried once more: written by PrepareMerge, merged
// into the story again and written again, the two merge files the same
// bytes and every fact of the first game in the second.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavStoryFile.h"
#include "story_fuzz_support.h"

namespace {

const char* const kStory =
    "version \"v2\"\n"
    "type { Character, 4 }\n"
    "event Done((INTEGER)_X) (1,0,0,0)\n"
    "event Met((Character)_Who) (2,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "object { Bob, 4, (20,0,0,0) }\n"
    "object { Ann, 4, (21,0,0,0) }\n"
    "KB { IF Done(_X) AND Owns(_X, (INTEGER)_Y) THEN Say(_Y); }\n"
    "KB { IF Met(_W) AND NOT Known(_W) THEN Known(_W); }\n"
    "Goal(1) { INIT { Say(1); } }\n"
    "Goal(2) { EXIT { Say(2); } }\n"
    "Goal(3) { INIT { Say(3); } }\n"
    "Goal(5) { KB { IF Done(_X) AND _X == 5 THEN GoalCompleted; } INIT { Say(5); } }\n"
    "Goal(7) { INIT { Say(7); } }\n"
    "Goal(8) { KB { IF Done(_X) AND _X == 8 THEN GoalCompleted; } EXIT { Say(8); } }\n"
    "Goal(2).SubGoal(1);\n"
    "Goal(3).SubGoal(5);\n";

std::uint32_t Handle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }
bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
bool Query(std::uint32_t, CRavArgumentDesc*) { return true; }
void Quiet(const char*) {}

// The story compiled once, saved beside the other files in the folder that
// each input's run takes as its working directory (where the merge file
// lives).
const StoryFuzzFiles& Files() {
  static StoryFuzzFiles files(TRaveloInitFunction{&Handle, &Call, &Query, &Quiet});
  static const bool ready = [] {
    const auto* text = reinterpret_cast<const std::uint8_t*>(kStory);
    std::string saved = files.Path("story.sav");
    if (!StoryFuzzFiles::Write(files.source, text, std::char_traits<char>::length(kStory)) ||
        !Ravelo.Compile(files.source.c_str(), "r") || !Ravelo.Save(saved.data()))
      std::abort();
    Ravelo.DeleteAllData();
    return true;
  }();
  (void)ready;
  return files;
}

void FireEvents() {
  for (std::int32_t x = 0; x < 10; ++x) {
    CRavArgumentDesc arg{1, static_cast<std::uint32_t>(x), nullptr};
    Ravelo.Event(1, &arg);
  }
  for (std::uint32_t who : {20u, 21u, 99u}) {
    CRavArgumentDesc arg{4, who, nullptr};
    Ravelo.Event(2, &arg);
  }
}

#ifdef STORY_FUZZ_MERGE
// Every fact of every Ravelo query, each value spelled out exactly: a
// string's bytes, a REAL's bits, an object's name or handle.
std::set<std::string> Facts() {
  std::set<std::string> facts;
  std::vector<std::vector<CRavTypedValue>> rows;
  for (const CRavFunctionDef* def : FunctionTable) {
    if (def->kind != FunctionRavQuery) continue;
    RavFunctionFacts(*def, rows);
    for (const auto& row : rows) {
      std::string fact = def->Name();
      for (const CRavTypedValue& v : row) {
        const std::uint32_t type = v.GetType();
        fact += "|" + std::to_string(type) + ":";
        if (type == TypeString) fact += v.AsString() ? v.AsString() : "(null)";
        else if (type >= TypeFirstObject && !v.IsObjectWithHandle()) fact += v.Name();
        else fact += std::to_string(v.Word());
      }
      facts.insert(fact);
    }
  }
  return facts;
}

// The bytes of the merge file PrepareMerge writes from the running game.
std::string WrittenMergeFile() {
  std::string bytes;
  if (!Ravelo.PrepareMerge()) std::abort();
  std::FILE* f = std::fopen("story_merge.dat", "rb");
  if (!f) std::abort();
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
  std::fclose(f);
  return bytes;
}

// The running game, merged from any text, carried into the story again.
void MergeAgain(std::string& saved) {
  const std::set<std::string> first = Facts();
  const std::string written = WrittenMergeFile();
  if (!Ravelo.Load(saved.data()) || !Ravelo.Merge()) std::abort();
  const std::set<std::string> second = Facts();
  for (const std::string& fact : first)
    if (second.count(fact) == 0) std::abort();
  if (WrittenMergeFile() != written) std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const StoryFuzzFiles& files = Files();
  const EnteredFolder here(files.dir.Path());
  std::string saved = files.Path("story.sav");
  Ravelo.OpenLogFile(files.log.c_str(), "w");
  if (Ravelo.Load(saved.data())) {
#ifdef STORY_FUZZ_MERGE
    const bool ran = StoryFuzzFiles::Write("story_merge.dat", data, size) && Ravelo.Merge();
#else
    const bool ran = StoryFuzzFiles::Write(files.source, data, size) && Ravelo.ApplyPatchFile(files.source.c_str(), "r");
#endif
    if (ran) {
      FireEvents();
      std::string again = files.Path("again.sav");
      Ravelo.Save(again.data());
#ifdef STORY_FUZZ_MERGE
      MergeAgain(saved);
#endif
    }
  }
  Ravelo.CloseLogFile();
  Ravelo.DeleteAllData();
  return 0;
}
