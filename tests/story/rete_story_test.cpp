// Stories compiled from text, fired with host events: which host calls the
// rules make, in which order, and what the traces say.
#include "rete_support.h"

using namespace retetest;

namespace {

const char* const kDecl =
    "event Died((INTEGER)_X) (1,0,0,0)\n"
    "event AddA((INTEGER)_X) (2,0,0,0)\n"
    "event AddB((INTEGER)_X) (3,0,0,0)\n"
    "event DelB((INTEGER)_X) (4,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n";

const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}, {11, "Talk"}, {12, "Ask"}, {13, "Name"}};

class StoryTest : public ReteTest {};

TEST_F(StoryTest, EventRuleCallsTheHostWithTheEventsValues) {
  Start(std::string(kDecl) + "KB { IF Died(_X) THEN Say(_X); }\n", kNames);
  EXPECT_TRUE(Fire(1, 5));
  EXPECT_TRUE(Fire(1, 6));
  EXPECT_EQ(Take(), (Calls{"Say(5)", "Say(6)"}));
}

TEST_F(StoryTest, JoinWithFactsFiresPerMatchingRowInInsertionOrder) {
  Start(std::string(kDecl) +
            "INIT { Hates(1, 2); Hates(1, 3); Hates(2, 9); }\n"
            "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y) THEN Say(_Y); }\n",
        kNames);
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  Fire(1, 7);
  EXPECT_TRUE(Take().empty());
}

TEST_F(StoryTest, FactsJoinFromEitherSideAndAFactAddedTwiceFiresOnce) {
  Start(std::string(kDecl) +
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X, 7);\n"
            "     IF A((INTEGER)_X) AND B(_X, (INTEGER)_Y) THEN Say(_Y); }\n",
        kNames);
  Fire(2, 1);  // A(1) alone: nothing
  EXPECT_TRUE(Take().empty());
  Fire(3, 1);  // B(1, 7) arrives from the right
  EXPECT_EQ(Take(), (Calls{"Say(7)"}));
  Fire(3, 1);  // the same fact again is refused by the data base
  Fire(2, 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(StoryTest, ActionsRunDepthFirst) {
  Start(std::string(kDecl) +
            "KB { IF Died(_X) THEN Say(1); Mark(_X); Say(3);\n"
            "     IF Mark((INTEGER)_X) THEN Say(2); }\n",
        kNames);
  Fire(1, 4);
  EXPECT_EQ(Take(), (Calls{"Say(1)", "Say(2)", "Say(3)"}));
}

TEST_F(StoryTest, AndNotPassesOnlyWhileNoRightFactBlocks) {
  Start(std::string(kDecl) +
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X, _X); B(_X, 0);\n"
            "     IF DelB(_X) THEN NOT B(_X, _X);\n"
            "     IF Died(_X) THEN NOT B(_X, 0);\n"
            "     IF A((INTEGER)_X) AND NOT B(_X, (INTEGER)_) THEN Say(_X); }\n",
        kNames);
  Fire(2, 1);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
  Fire(3, 2);  // B(2, 2) and B(2, 0) block A(2)
  Fire(2, 2);
  EXPECT_TRUE(Take().empty());
  Fire(4, 2);  // B(2, 2) goes, B(2, 0) still blocks
  EXPECT_TRUE(Take().empty());
  Fire(1, 2);  // the last blocking fact goes: the rule fires
  EXPECT_EQ(Take(), (Calls{"Say(2)"}));
}

TEST_F(StoryTest, AndNotOverAnEventFiresWhenNoFactBlocks) {
  Start(std::string(kDecl) +
            "KB { IF AddB(_X) THEN B(_X);\n"
            "     IF DelB(_X) THEN NOT B(_X);\n"
            "     IF Died(_X) AND NOT B(_X) THEN Say(_X); }\n",
        kNames);
  Fire(3, 1);
  Fire(1, 1);
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"Say(2)"}));
  Fire(4, 1);
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
}

TEST_F(StoryTest, RelationalConditionsFilterTokens) {
  Start(std::string(kDecl) +
            "KB { IF Died(_X) AND _X > 3 THEN Say(_X);\n"
            "     IF AddA(_X) AND NOT _X > 3 THEN Say(_X); }\n",
        kNames);
  Fire(1, 3);
  Fire(1, 5);
  Fire(2, 3);
  Fire(2, 4);
  EXPECT_EQ(Take(), (Calls{"Say(5)", "Say(3)"}));
}

TEST_F(StoryTest, RelationalNodeUnderFactsKeepsAMemoryAndJoinsLater) {
  Start(std::string(kDecl) +
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X);\n"
            "     IF A((INTEGER)_X) AND _X > 1 AND B(_X) THEN Say(_X); }\n",
        kNames);
  Fire(2, 1);
  Fire(2, 2);
  Fire(3, 1);
  EXPECT_TRUE(Take().empty());
  Fire(3, 2);
  EXPECT_EQ(Take(), (Calls{"Say(2)"}));
}

TEST_F(StoryTest, ProceduresFireTheirRules) {
  Start(std::string(kDecl) +
            "KB { PROC Open((INTEGER)_Id) THEN Say(_Id);\n"
            "     IF Died(_X) THEN Open(_X); Open(9); }\n",
        kNames);
  Fire(1, 4);
  EXPECT_EQ(Take(), (Calls{"Say(4)", "Say(9)"}));
}

TEST_F(StoryTest, HostQueryBindsOutValuesAndAFailedQueryStopsTheMatch) {
  Start(std::string(kDecl) +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ask(_X, _Y) THEN Say(_Y); }\n",
        kNames);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    // (A, B): B gets A * 10; A = 0 fails.
    if (!args || !args->next) return false;
    args->next->type = 1;
    args->next->value = static_cast<std::uint32_t>(static_cast<std::int32_t>(args->value) * 10);
    return args->value != 0;
  };
  Fire(1, 3);
  EXPECT_EQ(Take(), (Calls{"?Ask(3, 0)", "Say(30)"}));
  Fire(1, 0);
  EXPECT_EQ(Take(), (Calls{"?Ask(0, 0)"}));
}

TEST_F(StoryTest, HostQueryStringsAreCopiedAndAChangedChainFailsTheQuery) {
  Start(
      "event Died((INTEGER)_X) (1,0,0,0)\n"
      "call Name((STRING)_S) (13,0,0,0)\n"
      "query Ask((INTEGER)_A, [out](STRING)_S) (12,0,0,0)\n"
      "KB { IF Died(_X) AND Ask(_X, _S) THEN Name(_S); }\n",
      kNames);
  static char hostText[] = "Bob";
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    switch (static_cast<std::int32_t>(args->value)) {
      case 1:  // stores its own string: the engine copies it
        args->next->type = 3;
        args->next->value = reinterpret_cast<std::uintptr_t>(hostText);
        return true;
      case 2:  // cuts the chain: the query fails, nothing leaks
        args->next = nullptr;
        return true;
      default:
        return true;
    }
  };
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"?Ask(1, null)", "Name(\"Bob\")"}));
  EXPECT_STREQ(hostText, "Bob");
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask(2, null)"}));
}

TEST_F(StoryTest, HostThatLengthensTheChainFailsTheQuery) {
  Start(std::string(kDecl) +
            "query Ask((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ask(_X) THEN Say(_X); }\n",
        kNames);
  static CRavArgumentDesc extra;
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    args->next = &extra;
    return true;
  };
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)"}));
}

TEST_F(StoryTest, RuleFiringAgainInsideItsOwnActionsKeepsItsValues) {
  Start(std::string(kDecl) +
            "INIT { Next(1, 2); Next(2, 3); }\n"
            "KB { IF Died(_X) THEN P(_X);\n"
            "     IF P((INTEGER)_X) AND Next(_X, (INTEGER)_Y) THEN P(_Y); Say(_X); }\n",
        kNames);
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(1)"}));
}

TEST_F(StoryTest, SelfRefiringStoryStopsAtTheNestingLimit) {
  Start(std::string(kDecl) +
            "KB { PROC Loop((INTEGER)_X) THEN Loop(_X);\n"
            "     IF Died(_X) THEN Loop(_X); Say(_X); }\n",
        kNames);
  Mark();
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
  const std::string log = Since();
  const std::string line = "*** nesting limit of 256 reached: ";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line per stop";
  EXPECT_EQ(NestingDepth, 0u);
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"Say(2)"}));
}

TEST_F(StoryTest, GoalRulesFireOnlyWhileTheGoalIsActive) {
  Start(std::string(kDecl) +
            "KB { IF Died(_X) THEN Say(0); }\n"
            "Goal(1) { KB { IF Died(_X) THEN Say(_X); IF AddA(_X) THEN GoalCompleted; } "
            "EXIT { Say(100); } }\n",
        kNames);
  Fire(1, 5);
  EXPECT_EQ(Take(), (Calls{"Say(0)", "Say(5)"}));
  Fire(2, 1);
  EXPECT_EQ(Take(), (Calls{"Say(100)"}));
  Fire(1, 6);
  EXPECT_EQ(Take(), (Calls{"Say(0)"}));
}

TEST_F(StoryTest, FireTraceAndActionTrace) {
  Start(std::string("option debug_trace\n") + kDecl + "KB { IF Died(_X)\nTHEN Say(_X); }\n", kNames);
  Mark();
  Fire(1, 7);
  const std::string log = Since();
  EXPECT_NE(log.find(">>> event Died(7)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n0> RuleActionPart of THEN at line 8 fires. Rule variables: (INTEGER)7\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("1--> Say( (INTEGER)7 ) [TAV call]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("0> [end of rule action part]\n\n"), std::string::npos) << log;
}

TEST_F(StoryTest, NestedFiringTraceIsIndentedByDepth) {
  Start(std::string("option debug_trace\n") + kDecl +
            "KB { IF Died(_X) THEN Mark(_X);\nIF Mark((INTEGER)_X)\nTHEN Say(_X); }\n",
        kNames);
  Mark();
  Fire(1, 2);
  const std::string log = Since();
  EXPECT_NE(log.find("1--> Mark( (INTEGER)2 ) [add fact]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n1--> RuleActionPart of THEN at line 9 fires."), std::string::npos) << log;
  EXPECT_NE(log.find("2----> Say( (INTEGER)2 ) [TAV call]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1--> [end of rule action part]\n\n"), std::string::npos) << log;
}

TEST_F(StoryTest, MultipleMatchTrace) {
  Start(std::string("option debug_trace\n") + kDecl +
            "INIT { B(1, 2); B(1, 3); }\n"
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF A((INTEGER)_X) AND B(_X, (INTEGER)_Y) THEN Say(_Y); }\n",
        kNames);
  Mark();
  Fire(2, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  const std::string log = Since();
  EXPECT_NE(log.find("*** Multiple match ***\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*** 2 tuples satisfy select desc: (col 0 = 1).\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*** Match 1: (var 0 = 1), (var 1 = 2)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*** Multiple match End lists right node's database: ***\n"), std::string::npos) << log;
}

TEST_F(StoryTest, FactFailureLog) {
  Start(std::string("option log_fact_failures\n") + kDecl + "KB { IF AddA(_X) THEN A(_X); }\n", kNames);
  Fire(2, 4);
  Mark();
  Fire(2, 4);
  const std::string log = Since();
  const std::string heading = "DBase contents of A( (INTEGER)_ )";
  EXPECT_EQ(log, "## insert (add fact) failed: tuple: 4\n\n" + heading + "\n" +
                     std::string(heading.size() - 1, '-') + "\n4\n\n");
}

TEST_F(StoryTest, NodeListPrintsEveryNode) {
  Start(std::string("option node_list\n") + kDecl + "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y)\nTHEN Say(_Y); }\n",
        kNames);
  const std::string log = Log();
  const std::string expected =
      "\nNode list:\n----------\n\n"
      "    1: Died( (INTEGER)_ )\n"
      "    2: Hates( (INTEGER)_, (INTEGER)_ ) --- DBase node: 1\n"
      "    3: (LeftParent: 1, RightParent: 2) AND node\n"
      "    4: (Parent: 3) RuleActionPart of THEN at line 8\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

}  // namespace

namespace {

// A join whose other side keeps no memory asks the generator above it to
// push the matching facts down again.
TEST_F(StoryTest, GeneratorRegeneratesTheOtherSideAndNestedTokensStayApart) {
  Start(std::string(kDecl) +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X);\n"
            "     IF A((INTEGER)_X) AND Q(_X) AND B(_X) THEN Say(_X); A(3); }\n",
        kNames);
  Fire(2, 1);
  Fire(2, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)", "?Ask(2)"}));
  // B(2) finds A(2) through the generator; the rule's own A(3) arrives while
  // the join still waits for regenerated tokens, and must not be taken for one.
  Fire(3, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask(2)", "Say(2)", "?Ask(3)"}));
  Fire(3, 3);
  EXPECT_EQ(Take(), (Calls{"?Ask(3)", "Say(3)"}));
}

TEST_F(StoryTest, JoinLinksReportGeneratorsAndMemories) {
  Start(std::string(kDecl) +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF A((INTEGER)_X) AND B(_X) THEN Say(_X);\n"
            "     IF Died(_X) AND C(_X, (INTEGER)_Y) THEN Say(_Y);\n"
            "     IF D((INTEGER)_X) AND Q(_X) THEN Say(_X); }\n",
        kNames);
  // Nodes: 1 A, 2 B, 3 AND(A,B), 4 rule, 5 Died, 6 C, 7 AND(Died,C), 8 rule,
  // 9 D, 10 Q, 11 AND(D,Q), 12 rule.
  auto* ab = dynamic_cast<CRavJoinNode*>(NodeTable.Get(3));
  ASSERT_NE(ab, nullptr);
  EXPECT_NE(ab->OwnDBase(), nullptr);
  EXPECT_EQ(ab->OwnDBase()->ColumnCount(), 1);
  EXPECT_EQ(ab->GetGeneratorDistance(), 0);
  auto* dc = dynamic_cast<CRavJoinNode*>(NodeTable.Get(7));
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->OwnDBase(), nullptr);
  EXPECT_EQ(dc->leftGeneratorDistance, 0);
  EXPECT_EQ(dc->rightGenerator.id, 6u);
  EXPECT_EQ(dc->rightGeneratorDistance, 1);
  EXPECT_EQ(dc->GetGenerator().id, 0u);
  auto* dq = dynamic_cast<CRavJoinNode*>(NodeTable.Get(11));
  ASSERT_NE(dq, nullptr);
  EXPECT_EQ(dq->OwnDBase(), nullptr);
  EXPECT_EQ(dq->GetGenerator().id, 9u);
  EXPECT_EQ(dq->GetGeneratorDistance(), 1);
  EXPECT_EQ(dq->rightGeneratorDistance, 255);
}

}  // namespace

#include "RavFunctions.h"
#include "RavSmartBuf.h"

namespace {

// The network sections of a compiled story, written and read back in place
// of the compiled network: it prints and fires as before, facts included.
TEST_F(StoryTest, NodeRecordsRoundTrip) {
  Start(std::string(kDecl) +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "INIT { Hates(1, 2); }\n"
            "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y) AND NOT B(_Y) AND _Y < 5 THEN Say(_Y); Say(_X);\n"
            "     IF Died(_X) AND Ask(_X, _Z) THEN Say(_Z); }\n",
        kNames);
  auto nodeList = [] {
    std::string s;
    char buf[2000];
    for (std::uint32_t i = 1; i <= NodeTable.LastId(); ++i) {
      NodeTable.Get(i)->Print(buf, sizeof buf);
      s += buf;
      s += "\n";
    }
    return s;
  };
  const std::string before = nodeList();
  const std::string file = (dir_ / "network.dat").string();
  CRavSmartBuf out;
  ASSERT_TRUE(out.OpenWrite(file.c_str()));
  ASSERT_TRUE(RavWriteReteNodes(out));
  ASSERT_TRUE(RavWriteReteAdaptors(out));
  ASSERT_TRUE(RavWriteReteDBases(out));
  ASSERT_TRUE(out.Close());
  NodeTable.Clear();
  AdaptorTable.Clear();
  DBaseTable.Clear();
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  EXPECT_TRUE(RavReadReteNodes(in));
  EXPECT_TRUE(RavReadReteAdaptors(in));
  EXPECT_TRUE(RavReadReteDBases(in));
  in.Close();
  EXPECT_FALSE(StoryFileError);
  EXPECT_EQ(nodeList(), before);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    args->next->type = 1;
    args->next->value = 8;
    return true;
  };
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(1)", "?Ask(1, 0)", "Say(8)"}));
}

TEST_F(StoryTest, LoadedLinkThatPointsBackFailsTheRecord) {
  const std::string file = (dir_ / "node.dat").string();
  CRavSmartBuf out;
  ASSERT_TRUE(out.OpenWrite(file.c_str()));
  // An AND node 3 whose successor is itself.
  out.WriteU32(3);
  out.WriteU32(0);
  out.WriteString("");
  for (std::uint32_t v : {3u, 0u, 0u}) out.WriteU32(v);  // successor link
  for (int i = 0; i < 5; ++i) out.WriteU32(0);
  for (int i = 0; i < 3; ++i) out.WriteU32(0);
  out.WriteU8(0);
  out.WriteU32(0);
  for (int i = 0; i < 3; ++i) out.WriteU32(0);
  out.WriteU8(0);
  ASSERT_TRUE(out.Close());
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  EXPECT_FALSE(NodeTable.LoadNode(NodeAnd, in));
  in.Close();
}

}  // namespace

namespace {

TEST_F(StoryTest, RuleFailureLines) {
  Start(std::string("option log_rule_failures\n") + kDecl +
            "KB { IF Died(_X) AND Hates(_X, (INTEGER)_Y) THEN Say(_Y);\n"
            "     IF Died(_X) AND _X > 3 THEN Say(_X);\n"
            "     IF AddA(_X) THEN Hates(_X, 1); }\n",
        kNames);
  Mark();
  Fire(1, 2);
  EXPECT_EQ(Since(),
            "##1 (node 3) join fails: NOT Hates( (INTEGER)_, (INTEGER)_ ). No tuples satisfy select desc: "
            "(col 0 = 2).\n"
            "## (node 5) relcondition fails: NOT (var0) > 3 for token: (var 0 = 2).\n");
  // A fact that meets an event side finds no partner, and says nothing:
  // events are never stored.
  Mark();
  Fire(2, 2);
  EXPECT_EQ(Since(), "");
  EXPECT_TRUE(Take().empty());
}

TEST_F(StoryTest, AndNotFailureLineListsTheBlockingFacts) {
  Start(std::string("option log_rule_failures\n") + kDecl +
            "KB { IF AddB(_X) THEN B(_X);\n"
            "     IF Died(_X) AND NOT B(_X) THEN Say(_X); }\n",
        kNames);
  Fire(3, 2);
  Mark();
  Fire(1, 2);
  const std::string heading = "DBase contents of B( (INTEGER)_ )";
  EXPECT_EQ(Since(), "## (node 5) fails: AND NOT B( (INTEGER)_ ). Predicate is VALID for token: (var 0 = 2).\n\n" +
                         heading + "\n" + std::string(heading.size() - 1, '-') + "\n2\n\n");
}

TEST_F(StoryTest, RelationalOperatorsAndTheirPrintedForms) {
  Start(std::string("option node_list\n") + kDecl +
            "KB { IF Died(_X) AND _X >= 10 THEN Say(1);\n"
            "     IF Died(_X) AND _X != \"a\" THEN Say(2);\n"
            "     IF Died(_X) AND 4 < _X THEN Say(3);\n"
            "     IF Died(_X) AND _X == 2.0 THEN Say(4); }\n",
        kNames);
  const std::string log = Log();
  EXPECT_NE(log.find("    2: (var0) >= 10\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    4: (var0) != \"a\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    6: 4 < (var0)\n"), std::string::npos) << log;
  Fire(1, 2);   // != of INTEGER and STRING is an invalid comparison: != passes
  Fire(1, 10);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(4)", "Say(1)", "Say(2)", "Say(3)"}));
}

TEST_F(StoryTest, SuppressedHostCallsHoldEveryQueryAndCallNothing) {
  Start(std::string(kDecl) +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ask(_X, _Y) THEN Say(_X); Seen(_X); }\n",
        kNames);
  EngineFlags |= SuppressHostCalls;
  Fire(1, 3);
  EngineFlags &= ~SuppressHostCalls;
  EXPECT_TRUE(Take().empty());
  const CRavFunctionDef* seen = FunctionTable.Find("Seen", 1);
  ASSERT_NE(seen, nullptr);
  const CRavReteNode* node = NodeTable.Get(seen->node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->OwnDBase()->RowCount(), 1u);  // the rule did fire
}

}  // namespace

namespace {

// A variable that repeats in a condition makes the memory below it wider
// than the adaptor that reads the memory: the join still reads only the
// adaptor's columns.
TEST_F(StoryTest, RepeatedVariableRulesReadNoFurtherThanTheirColumns) {
  Start(std::string(kDecl) +
            "KB { IF AddA(_X) THEN A(5, _X, _X); A(6, _X, 0);\n"
            "     IF AddB(_X) THEN B(_X);\n"
            "     IF A((INTEGER)_Y, (INTEGER)_X, _X) AND _X > 0 AND B(_X) THEN Say(_Y); Say(_X);\n"
            "     IF A((INTEGER)_Y, (INTEGER)_X, _X) AND B(_X) THEN Say(_X); }\n",
        kNames);
  Fire(2, 2);
  EXPECT_TRUE(Take().empty());
  Fire(3, 2);
  EXPECT_EQ(Take(), (Calls{"Say(5)", "Say(2)", "Say(2)"}));
  Fire(3, 0);
  EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

TEST_F(StoryTest, QueryAndGoalTraces) {
  Start(std::string("option debug_trace\n") + kDecl +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "Goal(1).Title(\"Find the hammer\");\n"
            "Goal(1) { INIT { Say(1); } KB { IF Died(_X) AND Ask(_X, _Y) THEN GoalCompleted; } EXIT { Say(2); } }\n",
        kNames);
  EXPECT_NE(Log().find("\nexec INIT section of goal Find the hammer (#1):\n0> Say( 1 ) [TAV call]\n"),
            std::string::npos)
      << Log();
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    args->next->type = 1;
    args->next->value = 30;
    return true;
  };
  Mark();
  Fire(1, 3);
  const std::string log = Since();
  EXPECT_NE(log.find("exec [TAV Query] Ask( (INTEGER)3, [out] (INTEGER)(undef value) )\n"
                     "     [TAV Query] returns: 3, 30 )\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("1--> GoalCompleted; (\"Find the hammer\") (GoalID == 1)\n"), std::string::npos) << log;
  EXPECT_EQ(Take(), (Calls{"?Ask(3, 0)", "Say(2)"}));
  TheHost().query = [](std::uint32_t, CRavArgumentDesc*) { return false; };
  Mark();
  Fire(1, 4);  // the goal is completed: its rule no longer sees the event
  EXPECT_EQ(Since().find("[TAV Query]"), std::string::npos);
}

}  // namespace

namespace {

// A negated condition whose variable repeats blocks only with a fact whose
// repeated columns agree: B(1, 2) is not B(_X, _X) for X = 1.
TEST_F(StoryTest, AndNotWithARepeatedVariableBlocksOnlyOnAgreeingFacts) {
  Start(std::string(kDecl) +
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X, 2); B(2, _X);\n"
            "     IF Died(_X) THEN B(_X, _X);\n"
            "     IF A((INTEGER)_X) AND NOT B(_X, _X) THEN Say(_X);\n"
            "     IF DelB(_X) AND NOT B(_X, _X) THEN Say(_X); }\n",
        kNames);
  Fire(3, 1);  // B(1, 2) and B(2, 1)
  Fire(2, 1);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
  Fire(4, 1);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
  Fire(1, 3);  // B(3, 3) blocks 3
  Fire(2, 3);
  Fire(4, 3);
  EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

// A host may store into one element a string that the engine sent in
// another (or a part of it): the engine copies what the host stored before
// it frees its own strings.
TEST_F(StoryTest, HostQueryStoringTheEnginesOwnStringsIsCopiedFirst) {
  Start(
      "event Died((INTEGER)_X) (1,0,0,0)\n"
      "call Name((STRING)_S) (13,0,0,0)\n"
      "query Ask((INTEGER)_A, (STRING)_B, [out](STRING)_S) (12,0,0,0)\n"
      "KB { IF Died(_X) AND Ask(_X, \"xBob\", _S) THEN Name(_S); }\n",
      kNames);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    CRavArgumentDesc* b = args->next;
    CRavArgumentDesc* s = b->next;
    s->type = 3;
    s->value = b->value + 1;  // "Bob", inside the engine's "xBob"
    if (args->value == 2) b->value += 1;  // and "xBob" itself cut to "Bob"
    return true;
  };
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"?Ask(1, \"xBob\", null)", "Name(\"Bob\")"}));
  Fire(1, 2);  // the constant came back changed: no match, and nothing freed twice
  EXPECT_EQ(Take(), (Calls{"?Ask(2, \"xBob\", null)"}));
}

}  // namespace

namespace {

// A join whose other side is a chain that keeps nothing and has no generator
// asks the chain's validity test; with log_rule_failures a failed test names
// its failing parents under one heading.
TEST_F(StoryTest, FailedAndTestWritesItsHeadingAndTheFailingParents) {
  Start(std::string("option log_rule_failures\n") + kDecl +
            "KB { IF Died(_X) AND C((INTEGER)_X) AND D((INTEGER)_X) THEN Say(_X);\n"
            "     IF AddA(_X) THEN D(_X); }\n",
        kNames);
  Mark();
  Fire(2, 5);
  EXPECT_EQ(Since(),
            "## (node 3) valid test fails because of:\n"
            "## (node 2) valid test fails: NOT C( (INTEGER)_ ) for token: (var 0 = 5).\n");
  EXPECT_TRUE(Take().empty());
}

// A failed test asks its parents again with LogFailedTests set and clears the
// flag afterwards; it does not put back what it found. An AND nested on the
// left of another therefore clears the flag before the outer AND asks its
// right parent, whose failure then goes unlogged: E's line never appears.
TEST_F(StoryTest, NestedFailedAndTestClearsTheFlagBeforeTheOuterRightParent) {
  Start(std::string("option log_rule_failures\n") + kDecl +
            "KB { IF Died(_X) AND C((INTEGER)_X) AND E((INTEGER)_X) AND D((INTEGER)_X) THEN Say(_X);\n"
            "     IF AddA(_X) THEN D(_X); }\n",
        kNames);
  Mark();
  Fire(2, 5);
  const std::string inner =
      "## (node 3) valid test fails because of:\n"
      "## (node 2) valid test fails: NOT C( (INTEGER)_ ) for token: (var 0 = 5).\n";
  EXPECT_EQ(Since(), inner + "## (node 5) valid test fails because of:\n" + inner);
  EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

// The join below an AND NOT that keeps no memory finds its partners through
// the AND NOT's left side: facts pushed down the negated side never come out
// of an AND NOT.
TEST_F(StoryTest, JoinBelowAnAndNotRegeneratesItsLeftSide) {
  Start(std::string(kDecl) +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X);\n"
            "     IF Died(_X) THEN N(_X);\n"
            "     IF A((INTEGER)_X) AND Q(_X) AND NOT N(_X) AND B(_X) THEN Say(_X); }\n",
        kNames);
  Fire(2, 1);
  Fire(2, 2);
  Fire(1, 2);  // N(2) blocks 2
  Take();
  Fire(3, 1);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)", "Say(1)"}));
  Fire(3, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask(2)"}));
}

}  // namespace

namespace {

TEST_F(StoryTest, FailedQueryAndSuppressedHostTraces) {
  Start(std::string("option debug_trace\n") + kDecl +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ask(_X, _Y) THEN Say(_Y); }\n",
        kNames);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc*) { return false; };
  Mark();
  Fire(1, 3);
  EXPECT_NE(Since().find("exec [TAV Query] Ask( (INTEGER)3, [out] (INTEGER)(undef value) )\n"
                         "*** Query failed! ***\n"),
            std::string::npos)
      << Since();
  EngineFlags |= SuppressHostCalls;
  Mark();
  Fire(1, 4);
  EngineFlags &= ~SuppressHostCalls;
  const std::string log = Since();
  EXPECT_NE(log.find("exec [TAV Query] Ask( (INTEGER)4, [out] (INTEGER)(undef value) )\n\t(supressed)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("1--> Say( (unknown) ) [TAV call]\n\t(supressed)\n"), std::string::npos) << log;
  EXPECT_EQ(Take(), (Calls{"?Ask(3, 0)"}));
}

// A host that fills an [out] value and still answers false: the failure is
// traced, then what came back, as on success; the rule does not fire.
TEST_F(StoryTest, AFailedQueryStillTracesWhatCameBack) {
  Start(std::string("option debug_trace\n") + kDecl +
            "query Ask((INTEGER)_A, [out](INTEGER)_B) (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ask(_X, _Y) THEN Say(_Y); }\n",
        kNames);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) {
    args->next->type = 1;
    args->next->value = 7;
    return false;
  };
  Mark();
  Fire(1, 3);
  EXPECT_EQ(Since(),
            ">>> call CRavelo::Event\n"
            ">>> event Died(3)\n"
            "exec [TAV Query] Ask( (INTEGER)3, [out] (INTEGER)(undef value) )\n"
            "*** Query failed! ***\n"
            "     [TAV Query] returns: 3, 7 )\n");
  EXPECT_EQ(Take(), (Calls{"?Ask(3, 0)"}));
}

TEST_F(StoryTest, GeneratorThatFindsNothingWritesItsFailureLine) {
  Start(std::string("option log_rule_failures\n") + kDecl +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF A((INTEGER)_X) AND Q(_X) AND B(_X) THEN Say(_X);\n"
            "     IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X); }\n",
        kNames);
  Fire(2, 1);
  Mark();
  Fire(3, 7);
  const std::string heading = "DBase contents of A( (INTEGER)_ )";
  EXPECT_EQ(Since(),
            "##2 (node 5) join fails: NOT (LeftParent: 1, RightParent: 2) AND node. Generator parent #1 generates 0 "
            "tokens satisfying token: (var 0 = 7).\n\n" +
                heading + "\n" + std::string(heading.size() - 1, '-') + "\n1\n\n");
}

// A join's memory keeps one row per combination of the rule's variables: a
// second fact that differs only in an anonymous column is refused there.
TEST_F(StoryTest, MemoryRefusesARepeatedCombination) {
  Start(std::string("option log_fact_failures\n") + kDecl +
            "KB { IF A((INTEGER)_X) AND B(_X, (INTEGER)_) THEN Say(_X);\n"
            "     IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(1, _X); }\n",
        kNames);
  Fire(2, 1);
  Fire(3, 2);
  EXPECT_EQ(Take(), (Calls{"Say(1)"}));
  Mark();
  Fire(3, 3);
  EXPECT_EQ(Since(), "## insert failed: tuple: 1\n");
  EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

// A story that fans out as it re-fires itself (each firing fires itself
// twice) must stop as surely as one that only recurses: once the limit is
// reached the cascade unwinds without entering again, or it would run for
// 2^256 steps.
TEST_F(StoryTest, FanningSelfRefiringStoryUnwindsAtTheNestingLimit) {
  Start(std::string(kDecl) +
            "KB { PROC Loop((INTEGER)_X) THEN Loop(_X); Loop(_X); Say(_X);\n"
            "     IF Died(_X) THEN Loop(_X); Say(0); }\n",
        kNames);
  Mark();
  Fire(1, 1);
  const Calls calls = Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "Say(0)");
  EXPECT_LT(calls.size(), 1000u);
  const std::string log = Since();
  const std::string line = "*** nesting limit of 256 reached: ";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line), log.rfind(line)) << "one line per stop";
  EXPECT_EQ(NestingDepth, 0u);
  Fire(1, 2);  // the next event runs normally
  EXPECT_EQ(Take().back(), "Say(0)");
}

}  // namespace

namespace {

// The generator two links up: regenerated facts pass the host query and the
// relational test on their way back to the join.
TEST_F(StoryTest, RegeneratedTokensPassEveryTestOnTheirWayDown) {
  Start(std::string(kDecl) +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN B(_X);\n"
            "     IF A((INTEGER)_X) AND Q(_X) AND _X > 1 AND B(_X) THEN Say(_X); }\n",
        kNames);
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) { return args->value != 3; };
  for (int x = 1; x <= 3; ++x) Fire(2, x);
  Take();
  for (int x = 1; x <= 3; ++x) Fire(3, x);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)", "?Ask(2)", "Say(2)", "?Ask(3)"}));
}

}  // namespace

namespace {

// An AND NOT whose left side keeps no memory: when the last blocking fact
// goes, the left side's generator pushes the matching left tokens down again.
TEST_F(StoryTest, AndNotWithoutMemoryRegeneratesItsLeftTokensWhenUnblocked) {
  Start(std::string(kDecl) +
            "query Q((INTEGER)_A) (12,0,0,0)\n"
            "KB { IF AddA(_X) THEN A(_X);\n"
            "     IF AddB(_X) THEN N(_X);\n"
            "     IF DelB(_X) THEN NOT N(_X);\n"
            "     IF A((INTEGER)_X) AND Q(_X) AND NOT N(_X) THEN Say(_X); }\n",
        kNames);
  Fire(3, 1);
  Fire(2, 1);
  Fire(2, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)", "?Ask(2)", "Say(2)"}));
  Fire(4, 1);
  EXPECT_EQ(Take(), (Calls{"?Ask(1)", "Say(1)"}));
}

}  // namespace

namespace {

// A query without parameters sends no chain: the host's answer alone decides.
TEST_F(StoryTest, QueryWithoutParametersIsDecidedByTheAnswerAlone) {
  Start(std::string(kDecl) +
            "query Ready() (12,0,0,0)\n"
            "KB { IF Died(_X) AND Ready() THEN Say(_X); }\n",
        kNames);
  static bool answer = true;
  TheHost().query = [](std::uint32_t, CRavArgumentDesc* args) { return args == nullptr && answer; };
  Fire(1, 1);
  answer = false;
  Fire(1, 2);
  EXPECT_EQ(Take(), (Calls{"?Ask()", "Say(1)", "?Ask()"}));
}

}  // namespace
