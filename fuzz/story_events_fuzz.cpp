// The first bytes pick rules from a table of pieces of the story language
// (events, facts, joins, AND NOT, relational tests, host queries with [out]
// values, procedures, goals); the story is compiled with every trace on, a
// game started, and the rest of the input becomes host events, with the
// host's query answers (including changed values and cut chains) driven by
// the same bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RavEngine.h"
#include "story_fuzz_support.h"

namespace {
// Events 1 to 3 and the queries 6 and 7 here are what the rules below refer to, and the event loop
// fires handles 1 to 4; the INIT facts A, B and C give the joins and negations something to match
// from the start.
const char* const kHeader =
    "event Died((INTEGER)_X) (1,0,0,0)\n"
    "event Seen((INTEGER)_X, (STRING)_S) (2,0,0,0)\n"
    "event Tick() (3,0,0,0)\n"
    "call Say((INTEGER)_X) (4,0,0,0)\n"
    "call Tell((STRING)_S) (5,0,0,0)\n"
    "query Ask((INTEGER)_A, [out](INTEGER)_B) (6,0,0,0)\n"
    "query Name((INTEGER)_A, [out](STRING)_S) (7,0,0,0)\n"
    "INIT { A(1); A(2); B(1, 2); B(2, 3); C(3); }\n";

// Rules are picked by index with repeats allowed, so one story may hold the same rule twice; Loop
// and Fan name themselves in their own bodies.
const char* const kRules[] = {
    "IF Died(_X) THEN Say(_X);",
    "IF Died(_X) THEN A(_X);",
    "IF Died(_X) THEN NOT A(_X);",
    "IF Died(_X) AND B(_X, (INTEGER)_Y) THEN Say(_Y); C(_Y);",
    "IF A((INTEGER)_X) AND B(_X, (INTEGER)_Y) THEN C(_Y);",
    "IF A((INTEGER)_X) AND NOT C(_X) THEN Say(_X);",
    "IF C((INTEGER)_X) AND _X > 2 THEN NOT B(_X, 3);",
    "IF A((INTEGER)_X) AND Ask(_X, _Y) AND B(_X, _Y) THEN Say(_Y);",
    "IF Seen(_X, _S) AND Name(_X, _T) THEN Tell(_T); A(_X);",
    "IF Seen(_X, _S) AND NOT A(_X) THEN Tell(_S);",
    "IF Tick() THEN Loop(1);",
    "PROC Loop((INTEGER)_N) THEN Loop(_N); Say(_N);",
    "PROC Step((INTEGER)_N) THEN B(_N, _N); A(_N);",
    "IF Died(_X) THEN Step(_X);",
    "IF B((INTEGER)_X, (INTEGER)_X) AND A(_X) THEN NOT A(_X); Say(_X);",
    "IF A((INTEGER)_X) AND _X != 2 AND C(_X) THEN B(_X, 9);",
    "IF Tick() AND A((INTEGER)_X) AND Ask(_X, _Y) THEN C(_Y);",
    "IF Died(_X) AND NOT _X <= 1 AND NOT B(_X, _) THEN B(_X, 0);",
    "IF Died(_X) AND NOT B(_X, _X) THEN Say(_X);",
    "IF A((INTEGER)_X) AND Ask(_X, _Y) AND NOT C(_Y) AND B(_X, _Y) THEN Say(_X);",
    "PROC Fan((INTEGER)_N) THEN Fan(_N); Fan(_N); Say(_N);",
    "IF Tick() THEN Fan(3);",
};
// Taken from the array's size, so a rule added to the table is reachable with no other change.
constexpr unsigned kRuleCount = sizeof kRules / sizeof kRules[0];

// One cursor over the input, consumed in order by the option byte, the rule picks, the event loop
// and every Query answer, so an input's bytes shift meaning when the story asks more or fewer
// queries.
const std::uint8_t* In;
std::size_t Left;

// Once the input is used up every pick reads 0: no options, one rule, kRules[0], and Query answers
// case 0 with success.
unsigned Next() {
  if (Left == 0) return 0;
  --Left;
  return *In++;
}

std::uint32_t Handle(std::uint32_t k1, std::uint32_t, std::uint32_t, std::uint32_t) { return k1; }
bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
char HostText[] = "host";
CRavArgumentDesc Extra;
// The byte's value mod 5 picks the answer: 0 writes an integer [out] value, 1 a string pointing at
// HostText, 2 cuts the chain after the first argument, 3 appends Extra as a third, 4 leaves it.
// Bit 7 fails the query; for example 0x83 is 131, 131 % 5 = 1, so a string is written but the
// query reports failure.
bool Query(std::uint32_t, CRavArgumentDesc* args) {
  const unsigned b = Next();
  if (args && args->next) {
    switch (b % 5) {
      case 0: args->next->type = 1; args->next->value = b; break;
      case 1: args->next->type = 3; args->next->value = reinterpret_cast<std::uintptr_t>(HostText); break;
      case 2: args->next = nullptr; break;
      case 3: args->next->next = &Extra; break;
      default: break;
    }
  }
  return (b & 0x80) == 0;
}
void Error(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static so the folder and the host callbacks are set up once for the whole run.
  static StoryFuzzFiles files(TRaveloInitFunction{&Handle, &Call, &Query, &Error});
  In = data;
  Left = size;
  std::string story = kHeader;
  const unsigned options = Next();
  if (options & 1) story += "option debug_trace\n";
  if (options & 2) story += "option log_rule_failures\n";
  if (options & 4) story += "option log_fact_failures\n";
  if (options & 8) story += "option debug_facts\n";
  // Between 1 and 8 rules.
  const unsigned rules = 1 + Next() % 8;
  const bool goal = (options & 16) != 0;
  story += goal ? "Goal(1) { KB {\n" : "KB {\n";
  for (unsigned i = 0; i < rules; ++i) story += std::string(kRules[Next() % kRuleCount]) + "\n";
  // With a goal, the rules sit inside Goal(1), whose Tick rule completes it and whose EXIT block
  // then adds A(7).
  story += goal ? "IF Tick() THEN GoalCompleted; } EXIT { A(7); } }\n" : "}\n";

  std::FILE* f = std::fopen(files.source.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(story.data(), 1, story.size(), f);
  std::fclose(f);
  Ravelo.OpenLogFile(files.log.c_str(), "w");
  if (Ravelo.Compile(files.source.c_str(), "r") && Ravelo.InitGame()) {
    // At most 64 events, ending early when the input runs out.
    for (int events = 0; Left > 0 && events < 64; ++events) {
      const unsigned which = Next() % 4;
      CRavArgumentDesc first(1, Next() % 5, nullptr);  // its destructor frees the second element
      // For Seen (handle 2) the second argument is a string; Tick (handle 3) gets no arguments at
      // all.
      if (which == 1) first.next = new CRavArgumentDesc(3, reinterpret_cast<std::uintptr_t>(RavStrDup("text")), nullptr);
      Ravelo.Event(which + 1, which == 2 ? nullptr : &first);
    }
  }
  // Each input's data is cleared so the next starts from an empty engine.
  Ravelo.DeleteAllData();
  Ravelo.CloseLogFile();
  return 0;
}
