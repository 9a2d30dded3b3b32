// The order in which the rules that take one fact fire: the order of the
// rules in the story, whether a rule tests a constant in the fact or not,
// for events and for facts of a data base, with keys of every kind.
#include "rete_support.h"

using namespace retetest;

namespace {

const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}};

class RuleOrderTest : public ReteTest {
 protected:
  // The host calls one event makes.
  Calls One(std::uint32_t handle, const Args& args) {
    Take();
    Fire(handle, args);
    return Take();
  }
  Calls One(std::uint32_t handle, std::int32_t v) {
    Args a;
    a.Int(v);
    return One(handle, a);
  }
};

TEST_F(RuleOrderTest, RulesWithAndWithoutConstantsFireInStoryOrder) {
  Start(
      "event Died((INTEGER)_X) (1,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "KB { IF Died(_X) THEN Say(1);\n"
      "     IF Died(5) THEN Say(2);\n"
      "     IF Died(6) THEN Say(3);\n"
      "     IF Died(_X) AND _X > 4 THEN Say(4);\n"
      "     IF Died(5) THEN Say(5);\n"
      "     IF Died(_X) THEN Say(6);\n"
      "     IF Died(6) THEN Say(7);\n"
      "     IF Died(5) THEN Say(8); }\n",
      kNames);
  EXPECT_EQ(One(1, 5), (Calls{"Say(1)", "Say(2)", "Say(4)", "Say(5)", "Say(6)", "Say(8)"}));
  EXPECT_EQ(One(1, 6), (Calls{"Say(1)", "Say(3)", "Say(4)", "Say(6)", "Say(7)"}));
  EXPECT_EQ(One(1, 7), (Calls{"Say(1)", "Say(4)", "Say(6)"}));
  EXPECT_EQ(One(1, -5), (Calls{"Say(1)", "Say(6)"}));
  // A REAL the host sends equals the INTEGER constant of its whole number.
  float five = 5.0f;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &five, 4);
  CRavArgumentDesc real{2, bits, nullptr};
  Take();
  Ravelo.Event(1, &real);
  EXPECT_EQ(Take(), (Calls{"Say(1)", "Say(2)", "Say(4)", "Say(5)", "Say(6)", "Say(8)"}));
}

TEST_F(RuleOrderTest, ConstantsInDifferentColumnsAndGoalRulesKeepTheOrder) {
  Start(
      "event Hit((INTEGER)_A, (INTEGER)_B) (1,0,0,0)\n"
      "event Done((INTEGER)_X) (2,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "KB { IF Hit(_A, 7) THEN Say(1);\n"
      "     IF Hit(5, _B) THEN Say(2);\n"
      "     IF Hit(5, 7) THEN Say(3);\n"
      "     IF Hit(_A, _B) THEN Say(4);\n"
      "     IF Hit(_A, _A) THEN Say(5);\n"
      "     IF Hit(7, 5) THEN Say(6); }\n"
      "Goal(1) { KB { IF Hit(5, _B) THEN Say(7); IF Done(1) THEN GoalCompleted; } }\n"
      "KB { IF Hit(5, 5) THEN Say(8); IF Hit(_A, 5) THEN Say(9); }\n",
      kNames);
  Args a;
  a.Int(5).Int(7);
  EXPECT_EQ(One(1, a), (Calls{"Say(1)", "Say(2)", "Say(3)", "Say(4)", "Say(7)"}));
  Args b;
  b.Int(5).Int(5);
  EXPECT_EQ(One(1, b), (Calls{"Say(2)", "Say(4)", "Say(5)", "Say(7)", "Say(8)", "Say(9)"}));
  Args c;
  c.Int(7).Int(5);
  EXPECT_EQ(One(1, c), (Calls{"Say(4)", "Say(6)", "Say(9)"}));
  // A KB after a Goal block is that goal's: its rules stop with the goal,
  // the others keep their order.
  One(2, 1);
  EXPECT_EQ(One(1, b), (Calls{"Say(2)", "Say(4)", "Say(5)"}));
}

TEST_F(RuleOrderTest, FactsOfADataBaseReachTheirRulesInStoryOrder) {
  Start(
      "event Add((INTEGER)_X) (1,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "KB { IF Add(_X) THEN Seen(_X, 1);\n"
      "     IF Seen(3, (INTEGER)_Y) THEN Say(1);\n"
      "     IF Seen((INTEGER)_X, 1) THEN Say(2);\n"
      "     IF Seen((INTEGER)_X, (INTEGER)_Y) THEN Say(3);\n"
      "     IF Seen(4, (INTEGER)_Y) THEN Say(4);\n"
      "     IF Seen(3, 1) THEN Say(5); }\n",
      kNames);
  EXPECT_EQ(One(1, 3), (Calls{"Say(1)", "Say(2)", "Say(3)", "Say(5)"}));
  EXPECT_EQ(One(1, 4), (Calls{"Say(2)", "Say(3)", "Say(4)"}));
  EXPECT_EQ(One(1, 9), (Calls{"Say(2)", "Say(3)"}));
}

TEST_F(RuleOrderTest, StringAndObjectKeysKeepTheOrder) {
  Start(
      "type { Person, 4 }\n"
      "object { Bob, 4, (7,0,0,0) }\n"
      "object { Ann, 4, (8,0,0,0) }\n"
      "event Met((Person)_P) (1,0,0,0)\n"
      "event Named((STRING)_S) (2,0,0,0)\n"
      "call Say((INTEGER)_X) (10,0,0,0)\n"
      "KB { IF Met(Bob) THEN Say(1);\n"
      "     IF Met(_P) THEN Say(2);\n"
      "     IF Met(Ann) THEN Say(3);\n"
      "     IF Met(Bob) THEN Say(4);\n"
      "     IF Named(\"bob\") THEN Say(5);\n"
      "     IF Named(_S) THEN Say(6);\n"
      "     IF Named(\"BOB\") THEN Say(7); }\n",
      kNames);
  auto* e = new CRavArgumentDesc{4, 7, nullptr};
  Take();
  Ravelo.Event(1, e);
  EXPECT_EQ(Take(), (Calls{"Say(1)", "Say(2)", "Say(4)"}));
  e->value = 8;
  Ravelo.Event(1, e);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  delete e;
  Args s;
  s.Str("Bob");
  EXPECT_EQ(One(2, s), (Calls{"Say(5)", "Say(6)", "Say(7)"}));
  Args t;
  t.Str("Ann");
  EXPECT_EQ(One(2, t), (Calls{"Say(6)"}));
}

}  // namespace
