// Log lines of nested rule firings: each keeps its own text, and a cascade
// as deep as the nesting limit does not hold a line buffer per level.
#include <algorithm>

#include "rete_support.h"

using namespace retetest;

namespace {

class LogLineTest : public ReteTest {};

TEST_F(LogLineTest, DeepTracedCascadeWritesEveryLevelWithAFewLineBuffers) {
  Start(
      "event Died((INTEGER)_X) (1,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "KB { PROC Loop((INTEGER)_X) THEN Loop(_X);\n"
      "     IF Died(_X) THEN Loop(_X); Say(_X); }\n",
      {{10, "Say"}});
  EngineFlags |= OptionDebugTrace;
  Mark();
  // Earlier traces may have left buffers in the pool; the cascade adds few.
  const std::size_t pooled = std::max<std::size_t>(RavState.lines.buffers.size(), 4);
  Fire(1, 7);
  EXPECT_EQ(Take(), (Calls{"Say(7)"}));
  const std::string log = Since();
  std::size_t calls = 0;
  for (std::size_t at = log.find("> Loop( (INTEGER)7 ) [Ravelo procedure call]\n"); at != std::string::npos;
       at = log.find("> Loop( (INTEGER)7 ) [Ravelo procedure call]\n", at + 1))
    ++calls;
  EXPECT_GE(calls, kMaxNesting / 2);  // each level enters twice: the call and its rule
  EXPECT_NE(log.find("*** nesting limit of 256 reached: "), std::string::npos);
  EXPECT_NE(log.find("1--> Say( (INTEGER)7 ) [TAV call]\n"), std::string::npos);
  EXPECT_EQ(RavState.lines.inUse, 0u);
  EXPECT_LE(RavState.lines.buffers.size(), pooled);
}

}  // namespace
