// HashName, the symbol hash tables, the function table's keys and handles,
// and the compile-time variable table.
#include "core_support.h"

using ravtest::CoreTest;

// HashName ORs each byte with 0x20 and builds h * 129 + c. This makes letter case vanish but also
// folds some non-letters onto other characters. For example, "ab" gives 97 * 129 + 98 = 12611.
TEST(HashName, KnownValues) {
  struct Case {
    const char* text;
    std::uint32_t hash;
  } cases[] = {
      {"", 0},
      {"a", 97},
      {"A", 97},
      {"ab", 97u * 129u + 98u},
      {"AB", 97u * 129u + 98u},
      {"@", 96},      // 64 | 0x20 folds onto 96
      {"[", '{'},     // folded like a letter
      {"_", 127},     // '_' | 0x20
  };
  // The streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(HashName(c.text), c.hash) << '"' << c.text << '"';
}

TEST(HashName, ReducesBeforeMultiplyingAndSignExtendsHighBytes) {
  // h mod 4294967 before each step keeps the product inside 32 bits.
  std::string longName(40, 'z');
  std::uint32_t h = 0;
  // The loop recomputes the expected hash step by step, mirroring the reduction, so the test does
  // not rest on one fixed constant for 40 characters.
  for (char c : longName) h = (h % 4294967u) * 129u + static_cast<std::uint32_t>(c | 0x20);
  EXPECT_EQ(HashName(longName.c_str()), h);
  // Byte 0xE9 is sign-extended: it adds 0xFFFFFFE9 (a negative amount).
  EXPECT_EQ(HashName("\xE9"), 0xFFFFFFE9u);
  // 97 * 129 = 12513, and adding 0xFFFFFFE9 (2^32 - 23) wraps modulo 2^32 to 12490.
  EXPECT_EQ(HashName("a\xE9"), 97u * 129u + 0xFFFFFFE9u);
}

// Object lookups ignore case and return the stored spelling. The type table compares names
// exactly, so "Door" and "DOOR" are two entries and "door" finds nothing (0).
TEST_F(CoreTest, ObjectNamesIgnoreCaseTypeNamesDoNot) {
  AddObject("Bob", 4, 1);
  EXPECT_EQ(ObjectTable.Find("BOB"), ObjectTable.Find("bob"));
  ASSERT_NE(ObjectTable.Find("BOB"), nullptr);
  EXPECT_EQ(ObjectTable.Find("BOB")->name, "Bob");

  TypeTable.Insert("Door", 4);
  TypeTable.Insert("DOOR", 5);
  EXPECT_EQ(TypeTable.FindId("Door"), 4);
  EXPECT_EQ(TypeTable.FindId("DOOR"), 5);
  EXPECT_EQ(TypeTable.FindId("door"), 0);
  EXPECT_EQ(TypeTable.Count(), 2u);
  EXPECT_TRUE(TypeTable.IsIdDefined(4));
  EXPECT_TRUE(TypeTable.IsIdDefined(5));
  EXPECT_FALSE(TypeTable.IsIdDefined(6));
}

// TypeIdWithReport returns 0 for an unknown name and writes one compile error at the current
// LineNumber. A found name writes nothing.
TEST_F(CoreTest, TypeLookupWithReportGivesCompileError) {
  OpenLog();
  LineNumber = 3;
  TypeTable.Insert("Door", 4);
  EXPECT_EQ(TypeTable.TypeIdWithReport("door"), 0);
  EXPECT_EQ(TypeTable.TypeIdWithReport("Door"), 4);
  EXPECT_EQ(Log(), "line 3: error: type_id of 'door' is undefined\n");
  EXPECT_EQ(ErrorCount, 1);
}

// Inserting an existing type name with a new id replaces the entry and drops the old id from the
// id index, so the count stays 1.
TEST_F(CoreTest, RenamedTypeIdLeavesNoStaleIdIndex) {
  TypeTable.Insert("Door", 4);
  TypeTable.Insert("Door", 7);
  EXPECT_FALSE(TypeTable.IsIdDefined(4));
  EXPECT_TRUE(TypeTable.IsIdDefined(7));
  EXPECT_EQ(TypeTable.Count(), 1u);
}

// "BOB" folds to the same key as "Bob", so the second insert replaces the first object. It also
// frees handle 10, which the new object can then take.
TEST_F(CoreTest, InsertUnderExistingKeyReplacesAndForgetsItsHandle) {
  CRavObjectDef* first = AddObject("Bob", 4);
  ASSERT_TRUE(ObjectTable.SetHandle(10, first));
  CRavObjectDef* second = AddObject("BOB", 5);
  EXPECT_EQ(ObjectTable.Count(), 1u);
  EXPECT_EQ(ObjectTable.Find("bob"), second);
  // The deleted object is no longer reachable through its handle.
  EXPECT_EQ(ObjectTable.FindByHandle(10), nullptr);
  EXPECT_TRUE(ObjectTable.SetHandle(10, second));
}

// SetHandle refuses a handle that is already held, even by the same object, and leaves the
// newcomer's handle at 0. Each refusal goes to the host error callback, naming both the newcomer
// and the holder.
TEST_F(CoreTest, ObjectHandleAlreadyInUseReportsAndKeepsOldHandle) {
  CRavObjectDef* bob = AddObject("Bob", 4);
  CRavObjectDef* ann = AddObject("Ann", 4);
  ASSERT_TRUE(ObjectTable.SetHandle(0x2a, bob));
  EXPECT_FALSE(ObjectTable.SetHandle(0x2a, ann));
  EXPECT_EQ(ann->handle, 0u);
  // The holder itself cannot take its handle a second time either.
  EXPECT_FALSE(ObjectTable.SetHandle(0x2a, bob));
  ASSERT_EQ(host_.errors.size(), 2u);
  EXPECT_EQ(host_.errors[0], "Ravelo: Ann: object handle 0x0000002a already in use by Bob.");
  EXPECT_EQ(host_.errors[1], "Ravelo: Bob: object handle 0x0000002a already in use by Bob.");
}

// Conflicts always reach the host error callback, but the log gets the message only while
// OptionDebugTrace is set. The log text has no newline, and functions are named as name/arity.
TEST_F(CoreTest, HandleConflictIsLoggedOnlyWithDebugTrace) {
  OpenLog();
  CRavFunctionDef* a = AddFunction("Talk", FunctionTavCall, {1, 3});
  CRavFunctionDef* b = AddFunction("Walk", FunctionTavCall, {});
  ASSERT_TRUE(FunctionTable.SetHandle(7, a));
  EXPECT_FALSE(FunctionTable.SetHandle(7, b));
  EXPECT_EQ(Log(), "");
  EngineFlags = OptionDebugTrace;
  EXPECT_FALSE(FunctionTable.SetHandle(7, b));
  const char* text = "Ravelo: Walk/0: function handle 0x00000007 already in use by Talk/2.";
  EXPECT_EQ(Log(), text);
  ASSERT_EQ(host_.errors.size(), 2u);
  EXPECT_EQ(host_.errors[1], text);
  EXPECT_EQ(b->handle, 0u);
}

// A function key joins name and arity as "Talk/2" and hashes as HashName(name) + arity. The same
// name with another arity is therefore a separate entry, and both are found case-insensitively.
TEST_F(CoreTest, FunctionKeysJoinNameAndArity) {
  CRavHashKey k = CRavFunctionTable::MakeKey("Talk", 2);
  EXPECT_EQ(k.name, "Talk/2");
  EXPECT_EQ(k.hash, HashName("Talk") + 2);
  CRavFunctionDef* talk2 = AddFunction("Talk", FunctionTavCall, {1, 1});
  CRavFunctionDef* talk1 = AddFunction("Talk", FunctionTavCall, {1});
  EXPECT_EQ(FunctionTable.Find("TALK", 2), talk2);
  EXPECT_EQ(FunctionTable.Find("talk", 1), talk1);
  EXPECT_EQ(FunctionTable.Find("Talk", 3), nullptr);
  EXPECT_EQ(FunctionTable.Count(), 2u);
}

TEST_F(CoreTest, IterationRunsBucketByBucketInNameOrder) {
  // "b" (98) and "a" (97) land in buckets 98 and 97; "A" and "a" share one.
  AddObject("b", 4);
  AddObject("a", 4);
  AddObject("Ab", 4);  // 97*129+98 = 12611 -> bucket 335
  std::vector<std::string> names;
  // The order follows buckets, not insertion: "a" comes before "b" although it was inserted later,
  // and "Ab" comes last.
  for (CRavObjectDef* o : ObjectTable) names.push_back(o->name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "Ab"}));
  // After Clear, begin equals end and the count is 0.
  ObjectTable.Clear();
  EXPECT_EQ(ObjectTable.begin(), ObjectTable.end());
  EXPECT_EQ(ObjectTable.Count(), 0u);
}

// Named variables are found case-insensitively and keep one index. Each anonymous variable gets
// its own key, "_0", "_1", from a counter. Indexes go out in order of Add: X gets 0, the first
// anonymous variable 1, the second 2.
TEST_F(CoreTest, VariableTableSharesNamedAndNumbersAnonymous) {
  // IF A(_X, _) AND B(_x, _) THEN C(_X);
  auto named = [](const char* name) {
    if (CRavVariable* v = VariableTable.Find(name)) return v;
    auto* v = new CRavVariable;
    EXPECT_TRUE(VariableTable.Add(CRavVariableTable::MakeKey(name), v));
    return v;
  };
  auto anonymous = [] {
    auto* v = new CRavVariable;
    v->SetAnonymous(true);
    EXPECT_TRUE(VariableTable.Add(VariableTable.MakeAnonymousKey(), v));
    return v;
  };
  CRavVariable* x = named("X");
  CRavVariable* a0 = anonymous();
  EXPECT_EQ(named("x"), x);
  CRavVariable* a1 = anonymous();
  EXPECT_EQ(named("X"), x);
  EXPECT_EQ(x->VariableIndex(), 0);
  EXPECT_EQ(a0->VariableIndex(), 1);
  EXPECT_EQ(a1->VariableIndex(), 2);
  EXPECT_TRUE(x->IsShared());
  // NextIndex is 3 because the later lookups of "x" and "X" found X and added nothing.
  EXPECT_EQ(VariableTable.NextIndex(), 3);
  EXPECT_STREQ(VariableTable.NameByIndex(1), "_0");
  EXPECT_STREQ(VariableTable.NameByIndex(2), "_1");
  // An index past the last variable gives "" from NameByIndex and nullptr from ByIndex.
  EXPECT_STREQ(VariableTable.NameByIndex(7), "");
  EXPECT_EQ(VariableTable.ByIndex(2), a1);
  EXPECT_EQ(VariableTable.ByIndex(3), nullptr);

  // Clear resets both the index counter and the anonymous-name counter, so the next anonymous key
  // is "_0" again.
  VariableTable.Clear();
  EXPECT_EQ(VariableTable.NextIndex(), 0);
  EXPECT_EQ(VariableTable.MakeAnonymousKey().name, "_0");
}

// Indexes 0 to 254 are handed out, so 255 Adds succeed. The 256th is refused, and the refused
// variable keeps its starting index 0xff.
TEST_F(CoreTest, VariableTableRefusesMoreThan255Variables) {
  for (int i = 0; i < 255; ++i) {
    auto* v = new CRavVariable;
    ASSERT_TRUE(VariableTable.Add(CRavVariableTable::MakeKey(("V" + std::to_string(i)).c_str()), v));
  }
  EXPECT_EQ(VariableTable.NextIndex(), 255);
  CRavVariable extra;
  EXPECT_FALSE(VariableTable.Add(CRavVariableTable::MakeKey("Last"), &extra));
  EXPECT_EQ(extra.VariableIndex(), 0xff);  // untouched: no index wraps onto "no variable"
  VariableTable.Clear();
  EXPECT_TRUE(VariableTable.Find("V0") == nullptr);
}
