// The network's elements on their own: tokens, adaptors, fact data bases,
// element tables and the story-file records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"
#include "RavTuples.h"
#include "RavValueIndex.h"
#include "RavVariables.h"
#include "Ravelo.h"
#include "scratch_folder.h"

namespace {

// I, R and S wrap an integer, a float real and a string in typed values, which keeps the expected
// rows and tokens in these tests short.
CRavTypedValue I(std::int32_t v) { return CRavTypedValue::Integer(v); }
CRavTypedValue R(float v) { return CRavTypedValue::Real(v); }
CRavTypedValue S(const char* s) { return CRavTypedValue::String(s); }

template <class T>
std::string Printed(const T& x) {
  // Prints into a 1000-byte stack buffer and uses the count that Print returns as the length, so
  // the result does not depend on a terminating zero.
  char buf[1000];
  const std::size_t n = x.Print(buf, sizeof buf);
  return std::string(buf, n);
}

// Appends the (variable, value) pairs in the order given, keeping repeats of a variable as they
// stand, which the consistency tests rely on; variables are narrowed to uint8, so numbers above
// 255 would wrap.
CRavBindingTuple Token(std::initializer_list<std::pair<int, CRavTypedValue>> items) {
  CRavBindingTuple t;
  for (const auto& [v, value] : items) t.Append(static_cast<std::uint8_t>(v), value);
  return t;
}

// The row's width is the length of the list, and the values fill the columns in the order listed;
// Insert checks this width against the base's column count.
CRavTuple Row(std::initializer_list<CRavTypedValue> values) {
  CRavTuple row(values.size());
  std::size_t i = 0;
  for (const CRavTypedValue& v : values) row[i++] = v;
  return row;
}

// A log file of its own, so that the "program error" lines can be seen.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test writes its log to its own scratch folder; ASSERT stops the test before its body
    // runs if the log cannot be opened.
    ASSERT_TRUE(Ravelo.OpenLogFile((dir_ / "log.txt").c_str(), "w"));
  }
  void TearDown() override {
    // Closes the log, then clears engine data, the global variable table and the flags, so that
    // state such as OptionDebugTrace set by one test does not carry into the next.
    Ravelo.CloseLogFile();
    Ravelo.DeleteAllData();
    VariableTable.Clear();
    EngineFlags = 0;
  }
  std::string Log() {
    // Flushes the engine's LogFile first so that lines still buffered are on disk before the file
    // is read back in 4096-byte chunks.
    std::fflush(LogFile);
    std::FILE* f = std::fopen((dir_ / "log.txt").c_str(), "rb");
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  ScratchFolder scratch_{"rav_elem"};
  std::filesystem::path dir_ = scratch_.Path();
};

TEST(TokenTest, MergeConsistencyAndPrint) {
  const CRavBindingTuple a = Token({{0, I(5)}});
  const CRavBindingTuple b = Token({{0, I(7)}, {1, I(8)}});
  // a and b both bind var 0 (5 and 7); the merge keeps 5, so the first token wins and the second
  // adds only its new var 1. With no first token the second is taken whole, and with neither the
  // print is the empty marker.
  EXPECT_EQ(Printed(CRavBindingTuple::Merge(&a, &b)), "(var 0 = 5), (var 1 = 8)");
  EXPECT_EQ(Printed(CRavBindingTuple::Merge(nullptr, &b)), "(var 0 = 7), (var 1 = 8)");
  EXPECT_EQ(Printed(CRavBindingTuple::Merge(nullptr, nullptr)), "token: size() == 0");
  // Repeats of var 0 with the same value stay consistent, but 5 and 6 do not. Agree fails for a
  // and b because var 0 differs, and succeeds when the shared variable matches and the other token
  // only adds var 3.
  EXPECT_TRUE(Token({{0, I(5)}, {1, I(2)}, {0, I(5)}}).IsConsistent());
  EXPECT_FALSE(Token({{0, I(5)}, {0, I(6)}}).IsConsistent());
  EXPECT_FALSE(CRavBindingTuple::Agree(a, b));
  EXPECT_TRUE(CRavBindingTuple::Agree(a, Token({{0, I(5)}, {3, I(1)}})));
  EXPECT_TRUE(Token({{2, I(1)}}).IsBound(2));
  // A variable appended with a default value counts as unbound, and ValueOf for an absent variable
  // gives type 0.
  EXPECT_FALSE(Token({{2, CRavTypedValue()}}).IsBound(2));
  EXPECT_EQ(Token({}).ValueOf(4).GetType(), 0u);
}

TEST(TupleTest, FromTupleHandleObjectsAndPrint) {
  const CRavTuple row = Row({I(5), CRavTypedValue(), R(1.5f)});
  const CRavColumnConstants c = CRavColumnConstants::FromTuple(row);
  // The unknown middle column is skipped, so only columns 0 and 2 become constants.
  EXPECT_EQ(Printed(c), "(col 0 = 5), (col 2 = 1.5)");
  EXPECT_EQ(Printed(CRavColumnConstants()), "");
  CRavTuple withHandle(1);
  withHandle[0].SetHandle(7, 0x1234);
  // A value set through a handle counts as an object with a handle; an object set by name does
  // not.
  EXPECT_TRUE(withHandle.HasObjectWithHandle());
  CRavTuple byName(1);
  byName[0].SetObject(7, "Bob");
  EXPECT_FALSE(byName.HasObjectWithHandle());
}

// Column i carries variable columns[i]; 255 marks a column tied to no variable, and such columns
// are left out of variableMap.
CRavAdaptor AdaptorOf(std::vector<std::uint8_t> columns, CRavColumnConstants constants = {}) {
  CRavAdaptor a;
  a.columns = columns;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] != 255) a.variableMap.emplace(columns[i], static_cast<std::uint8_t>(i));
  a.constants = constants;
  return a;
}

TEST(AdaptorTest, RepeatedVariablesAndConstants) {
  const CRavAdaptor xx = AdaptorOf({0, 0});
  CRavBindingTuple t;
  // Both columns carry var 0, so a row passes only when both hold the same value: (1,1) yields var
  // 0 twice and (1,2) is refused.
  ASSERT_TRUE(xx.FactToToken(Row({I(1), I(1)}), t));
  EXPECT_EQ(Printed(t), "(var 0 = 1), (var 0 = 1)");
  EXPECT_FALSE(xx.FactToToken(Row({I(1), I(2)}), t));

  CRavColumnConstants one;
  one.Append(0, I(1));
  // No variables, only the constant 1 on column 0: the adaptor works as a filter whose tokens are
  // empty, so (2,"x") fails.
  const CRavAdaptor f1 = AdaptorOf({255, 255}, one);
  ASSERT_TRUE(f1.FactToToken(Row({I(1), S("x")}), t));
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_FALSE(f1.FactToToken(Row({I(2), S("x")}), t));
}

TEST(AdaptorTest, WalksStopAtTheNarrowerOfFactAndAdaptor) {
  // A memory row wider than the adaptor that reads it, and a row narrower
  // than the adaptor that writes it: nothing is read or written past either.
  const CRavAdaptor one = AdaptorOf({0});
  CRavBindingTuple t;
  ASSERT_TRUE(one.FactToToken(Row({I(4), CRavTypedValue()}), t));
  EXPECT_EQ(Printed(t), "(var 0 = 4)");
  const CRavAdaptor three = AdaptorOf({0, 1, 2});
  // The target row has one column while the adaptor names three, so only column 0 is written.
  CRavTuple narrow(1);
  three.TokenToFact(Token({{0, I(1)}, {1, I(2)}, {2, I(3)}}), narrow);
  EXPECT_EQ(Printed(narrow), "1");
  // Reading a one-column row through the three-column adaptor binds only var 0.
  ASSERT_TRUE(three.FactToToken(Row({I(9)}), t));
  EXPECT_EQ(Printed(t), "(var 0 = 9)");
}

TEST(AdaptorTest, ColumnsProbesAndVariableSets) {
  CRavColumnConstants c;
  c.Append(1, S("a"));
  const CRavAdaptor a = AdaptorOf({3, 255, 5}, c);
  // Variable 9 is not in the adaptor and adds nothing; the constant column always appears.
  EXPECT_EQ(Printed(a.TokenToColumns(Token({{9, I(1)}}))), "(col 1 = \"a\")");
  // Variable columns come out in the token's order (var 5 on column 2, then var 3 on column 0),
  // followed by the constants.
  EXPECT_EQ(Printed(a.TokenToColumns(Token({{5, I(2)}, {3, I(1)}}))),
            "(col 2 = 2), (col 0 = 1), (col 1 = \"a\")");
  // The probe holds each mapped variable with an unknown value; ProjectedColumns leaves out column
  // 1, which carries no variable.
  EXPECT_EQ(Printed(a.MakeProbeToken()), "(var 3 = (unknown)), (var 5 = (unknown))");
  EXPECT_EQ(a.ProjectedColumns(), (std::vector<std::uint8_t>{0, 2}));
  CRavTuple row(3);
  // Var 5 goes to column 2 and the constant to column 1; column 0 stays unknown because the token
  // has no var 3.
  a.TokenToFact(Token({{5, I(7)}}), row);
  EXPECT_EQ(Printed(row), "(unknown), \"a\", 7");

  // The variables are sorted into the columns, so {7,2,5} becomes {2,5,7}. AdaptorTable is global
  // and this plain TEST has no TearDown, so it is cleared by hand.
  const CRavTableRef ref = AdaptorTable.CreateFromVariables({7, 2, 5});
  EXPECT_EQ(AdaptorTable.Get(ref)->columns, (std::vector<std::uint8_t>{2, 5, 7}));
  AdaptorTable.Clear();
}

TEST(AdaptorTest, MatchFactBindsUnboundAndChecksBoundValues) {
  const CRavAdaptor a = AdaptorOf({0, 1});
  // The parameter list stands for the fact (1,7).
  CRavParameterList answer;
  answer.Append(new CRavParameter(I(1)));
  answer.Append(new CRavParameter(I(7)));
  CRavBindingTuple t = Token({{0, I(1)}, {1, CRavTypedValue()}});
  // Bound var 0 must equal column 0 (1), and unbound var 1 takes column 1 (7); with var 0 = 2 the
  // match fails.
  ASSERT_TRUE(a.MatchFact(t, &answer));
  EXPECT_EQ(Printed(t), "(var 0 = 1), (var 1 = 7)");
  CRavBindingTuple u = Token({{0, I(2)}, {1, CRavTypedValue()}});
  EXPECT_FALSE(a.MatchFact(u, &answer));
}

TEST_F(LoggedTest, CheckGroundNamesTheUngroundVariable) {
  // Registers A, B and C in order so that index 2 names C, which the conflict text prints as "_C".
  for (const char* name : {"A", "B", "C"}) {
    auto* v = new CRavVariable;
    ASSERT_TRUE(VariableTable.Add(CRavVariableTable::MakeKey(name), v));
  }
  const CRavAdaptor left = AdaptorOf({0, 1});
  const CRavAdaptor right = AdaptorOf({0, 2});
  // right uses var 2, which left does not bind, so the check fails and names that variable; an
  // adaptor on var 1 alone is covered by left.
  EXPECT_FALSE(left.CheckGround(right));
  EXPECT_STREQ(ConflictText, "variable _C unground");
  EXPECT_TRUE(left.CheckGround(AdaptorOf({1})));
}

CRavDBase& NewBase(std::vector<std::uint32_t> types) {
  // Creates a fact base with the given column types in the global DBaseTable and returns a
  // reference to it.
  const CRavTableRef ref = DBaseTable.CreateFromTypes(CRavTypeList(std::move(types)));
  return *DBaseTable.Get(ref);
}

TEST_F(LoggedTest, DataBaseInsertRefusesDuplicatesHandlesAndOtherWidths) {
  CRavDBase& db = NewBase({1, 3});
  EXPECT_TRUE(db.Insert(Row({I(1), S("a")})));
  // Only the first row goes in: the case-different string counts as a duplicate, both wrong widths
  // are refused, and so is a row holding a handle.
  EXPECT_FALSE(db.Insert(Row({I(1), S("A")})));  // strings compare without case
  EXPECT_FALSE(db.Insert(Row({I(1)})));
  EXPECT_FALSE(db.Insert(Row({I(1), S("b"), I(3)})));
  CRavTuple handle = Row({I(2), S("x")});
  handle[0].SetHandle(7, 0x1234);
  EXPECT_FALSE(db.Insert(handle));
  EXPECT_EQ(db.RowCount(), 1u);

  CRavDBase& none = NewBase({});
  // A base with no columns accepts empty rows but stores none, and neither finds nor deletes
  // anything.
  EXPECT_TRUE(none.Insert(CRavTuple()));
  EXPECT_TRUE(none.Insert(CRavTuple()));
  EXPECT_EQ(none.RowCount(), 0u);
  EXPECT_FALSE(none.Contains(CRavColumnConstants()));
  EXPECT_FALSE(none.Delete(CRavTuple()));
}

TEST_F(LoggedTest, DataBaseDeletePatternsAndExactRows) {
  CRavDBase& db = NewBase({1, 3});
  db.Insert(Row({I(1), S("a")}));
  db.Insert(Row({I(1), S("b")}));
  db.Insert(Row({I(2), S("a")}));
  EXPECT_TRUE(db.Delete(Row({I(1), S("a")})));
  EXPECT_EQ(db.RowCount(), 2u);
  // An exact row is removed once; the second attempt finds nothing.
  EXPECT_FALSE(db.Delete(Row({I(1), S("a")})));
  db.Insert(Row({I(1), S("c")}));
  // An unknown column 1 makes the row a pattern that removes both (1,"b") and (1,"c"), leaving
  // only (2,"a").
  EXPECT_TRUE(db.Delete(Row({I(1), CRavTypedValue()})));
  EXPECT_EQ(db.RowCount(), 1u);
  std::vector<CRavDBase::RowId> all;
  db.Select(nullptr, all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(Printed(db.Row(all[0])), "2, \"a\"");
}

TEST_F(LoggedTest, IndexOrderMatchesNumbersAcrossTypesAndNeverLogs) {
  CRavDBase& db = NewBase({2});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A second NaN is refused as a duplicate, and the integer 3 finds the real 3.0 but not 3.4.
  for (float v : {3.0f, 3.4f, nan, -1.0f, 1e30f}) EXPECT_TRUE(db.Insert(Row({R(v)})));
  EXPECT_FALSE(db.Insert(Row({R(nan)})));  // NaN has its place in the order
  std::vector<CRavDBase::RowId> found;
  CRavColumnConstants three;
  three.Append(0, I(3));
  db.Select(&three, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Printed(db.Row(found[0])), "3.0");
  // A lookup of another class of value finds nothing, and says nothing.
  CRavColumnConstants text;
  text.Append(0, S("3"));
  EXPECT_FALSE(db.Contains(text));
  CRavDBase& mixed = NewBase({0});
  EXPECT_TRUE(mixed.Insert(Row({S("a")})));
  // A column of type 0 holds a string, an integer and a real together; deleting 1 leaves the other
  // two because 1.5 is not equivalent to 1.
  EXPECT_TRUE(mixed.Insert(Row({I(1)})));
  EXPECT_TRUE(mixed.Insert(Row({R(1.5f)})));
  EXPECT_TRUE(mixed.Delete(Row({I(1)})));
  EXPECT_EQ(mixed.RowCount(), 2u);
  EXPECT_EQ(Log().find("program error"), std::string::npos) << Log();
}

// Values the index order holds equivalent find one another; others do not.
TEST_F(LoggedTest, EquivalentValuesFindOneAnotherInTheIndex) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    CRavTypedValue stored, probe;
    bool found;
  };
  // Each case lists a stored value, a probe and whether the two are equivalent: case differences
  // in strings match but a trailing space does not, -0.0 matches integer 0, 2.5 does not match 2,
  // and integer 1 does not match "1".
  const Case cases[] = {
      {S("Abc"), S("aBC"), true},  {S("a"), S("a "), false}, {R(-0.0f), I(0), true},
      {I(7), R(7.0f), true},       {R(2.5f), I(2), false},   {R(nan), R(nan), true},
      {I(1), S("1"), false},       {S("Z"), S("z"), true},   {I(-1), I(1), false},
  };
  for (const Case& c : cases) {
    // Each case gets a new base whose second column is fixed at 1, so the rows differ only in
    // column 0.
    CRavDBase& db = NewBase({0, 1});
    ASSERT_TRUE(db.Insert(Row({c.stored, I(1)})));
    CRavColumnConstants probe;
    probe.Append(0, c.probe);
    EXPECT_EQ(db.Contains(probe), c.found) << Printed(Row({c.stored, c.probe}));
    // A row equivalent in every column is the same fact.
    EXPECT_EQ(db.Insert(Row({c.probe, I(1)})), !c.found);
    // Deleting by the probe takes the stored row when they are equivalent.
    EXPECT_TRUE(db.Delete(Row({c.probe, I(1)})));
    // Delete succeeds either way: it takes the stored row when the two are equivalent, and
    // otherwise the probe row that was just inserted, leaving one row.
    EXPECT_EQ(db.RowCount(), c.found ? 0u : 1u);
  }
}

TEST_F(LoggedTest, SelectNarrowsOnEveryDescribedColumnInRowOrder) {
  CRavDBase& db = NewBase({1, 1});
  // Fifty rows (i % 2, i), so 25 rows have column 0 equal to 1, from (1,1) to (1,49).
  for (int i = 0; i < 50; ++i) db.Insert(Row({I(i % 2), I(i)}));
  CRavColumnConstants both;
  both.Append(0, I(1));
  both.Append(1, I(7));
  std::vector<CRavDBase::RowId> found;
  db.Select(&both, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(Printed(db.Row(found[0])), "1, 7");
  CRavColumnConstants odd;
  odd.Append(0, I(1));
  db.Select(&odd, found);
  ASSERT_EQ(found.size(), 25u);
  EXPECT_EQ(Printed(db.Row(found[0])), "1, 1");
  EXPECT_EQ(Printed(db.Row(found[24])), "1, 49");
  // No row holds both 7 and 8 in column 1, so the select is empty.
  both.Append(1, I(8));  // contradicts the first pair on column 1
  db.Select(&both, found);
  EXPECT_TRUE(found.empty());
}

// Rows come out in insertion order however many were taken out before them,
// from the front, the middle, the end or by a pattern: checked after every
// step against a plain list of the facts.
TEST_F(LoggedTest, RowsKeepInsertionOrderThroughDeletions) {
  CRavDBase& db = NewBase({1, 1});
  // Second values are unique, so each exact delete matches one row in both the base and the model.
  std::vector<std::pair<int, int>> model;  // (group, n) in insertion order
  std::mt19937 random(7);
  // Compares a full select against the model in order, then a select on group 3 against the model
  // filtered the same way.
  auto check = [&](int step) {
    std::vector<CRavDBase::RowId> found;
    db.Select(nullptr, found);
    ASSERT_EQ(found.size(), model.size()) << "step " << step;
    ASSERT_EQ(db.RowCount(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(Printed(db.Row(found[i])), std::to_string(model[i].first) + ", " + std::to_string(model[i].second))
          << "step " << step;
    CRavColumnConstants three;
    three.Append(0, I(3));
    db.Select(&three, found);
    std::vector<std::string> expected, got;
    for (const auto& [group, n] : model)
      if (group == 3) expected.push_back("3, " + std::to_string(n));
    for (auto row : found) got.push_back(Printed(db.Row(row)));
    ASSERT_EQ(got, expected) << "step " << step;
  };
  int next = 0;
  for (int step = 0; step < 600; ++step) {
    // Values 0 to 4 insert (and an empty model always inserts); 5 deletes the oldest row, 6 the
    // newest, 7 and 8 a random one, and 9 a whole group.
    const unsigned op = random() % 10;
    if (op < 5 || model.empty()) {
      const int group = static_cast<int>(random() % 5);
      ASSERT_TRUE(db.Insert(Row({I(group), I(next)})));
      model.push_back({group, next++});
    } else if (op < 9) {
      // One exact row: the oldest, the newest or one in between.
      const std::size_t at = op == 5 ? 0 : op == 6 ? model.size() - 1 : random() % model.size();
      ASSERT_TRUE(db.Delete(Row({I(model[at].first), I(model[at].second)})));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      // Every row of a group at once.
      const int group = static_cast<int>(random() % 5);
      const bool any = std::any_of(model.begin(), model.end(), [&](const auto& r) { return r.first == group; });
      // Deleting by pattern reports true only when some row of the group exists.
      EXPECT_EQ(db.Delete(Row({I(group), CRavTypedValue()})), any);
      std::erase_if(model, [&](const auto& r) { return r.first == group; });
    }
    check(step);
    // A failing ASSERT inside the lambda returns only from the lambda, so the loop checks here
    // whether it has to stop.
    if (HasFatalFailure()) return;
  }
}

// Classes come and go in any order, many more than the table first holds;
// after every step each key finds exactly its own rows, checked against a
// plain map of the keys.
TEST(ValueIndexTest, ClassesComeAndGoAgainstAPlainMap) {
  CRavValueIndex index;
  std::map<int, std::vector<std::uint64_t>> model;
  std::mt19937 random(11);
  std::uint64_t row = 0;
  for (int step = 0; step < 4000; ++step) {
    // Keys run from -150 to 149; a key is added two times in three, and always when the model does
    // not hold it.
    const int key = static_cast<int>(random() % 300) - 150;
    if (random() % 3 != 0 || model.find(key) == model.end()) {
      // Add returns the row list of the key's class, and row ids only grow, so each list stays in
      // insertion order to match the model.
      index.Add(I(key)).push_back(++row);
      model[key].push_back(row);
    } else {
      auto& rows = model[key];
      const std::uint64_t gone = rows[random() % rows.size()];
      index.RemoveRow(I(key), gone);
      rows.erase(std::find(rows.begin(), rows.end(), gone));
      if (rows.empty()) model.erase(key);
    }
    // The model drops a key whose last row is gone, so this size check also requires the index to
    // drop empty classes.
    ASSERT_EQ(index.Size(), model.size()) << "step " << step;
    // The full scan of all 300 keys runs only every 97th step.
    if (step % 97 != 0) continue;
    for (int k = -150; k < 150; ++k) {
      const CRavValueIndex::RowList* found = index.Find(I(k));
      auto it = model.find(k);
      if (it == model.end()) {
        ASSERT_EQ(found, nullptr) << k;
      } else {
        ASSERT_NE(found, nullptr) << k;
        ASSERT_EQ(std::vector<std::uint64_t>(found->begin(), found->end()), it->second) << k;
      }
    }
  }
  // A REAL finds the class of the INTEGER it equals.
  ASSERT_FALSE(model.empty());
  const int some = model.begin()->first;
  // Both lookups must return the same list pointer, not just equal contents.
  EXPECT_EQ(index.Find(R(static_cast<float>(some))), index.Find(I(some)));
}

// A successor that, on the first fact, links one more successor into its
// entry node and offers the node a second fact from inside the walk.
class GrowingNode : public CRavReteNode {
 public:
  bool IsValid(CRavBindingTuple&, const CRavTableRef&) override { return false; }
  void AddSuccessor(const CRavNodeEntryRef&) override {}
  CRavAdaptor* GetAdaptor(std::uint32_t) const override { return AdaptorTable.Get(adaptor); }
  std::uint8_t NodeType() const override { return NodeRule; }
  // Records the first binding's integer. On the first call only, it links itself once more into
  // the entry root and sends fact 2 while the outer walk is still running; grown keeps the nested
  // calls from growing the list again.
  void InsertToken(const CRavBindingTuple& token, std::uint32_t, CRavElementTable*, std::uint32_t) override {
    seen.push_back(token.At(0).second.AsInteger());
    if (grown) return;
    grown = true;
    CRavRootNode* root = static_cast<CRavRootNode*>(NodeTable.Get(entry));
    root->successors.push_back(CRavNodeEntryRef(id, 0, 0));
    root->PropagateInsert(Row({I(2)}));
  }
  void DeleteToken(const CRavBindingTuple&, std::uint32_t, CRavElementTable*, std::uint32_t) override {}
  CRavTableRef adaptor, entry;
  bool grown = false;
  std::vector<std::int32_t> seen;
};

// The successor index that a walk is using stays until the walk ends, even
// when the successor list grows and a nested walk builds a new one.
TEST_F(LoggedTest, AWalkKeepsItsSuccessorIndexWhenTheListGrowsUnderIt) {
  // The entry is an event node, which the static casts here and in InsertToken treat as a root
  // node.
  const CRavTableRef entry = NodeTable.NewEventNode();
  auto* growing = new GrowingNode;
  const CRavTableRef node = NodeTable.Add(growing);
  growing->adaptor = AdaptorTable.CreateFromVariables({0});
  growing->entry = entry;
  auto* root = static_cast<CRavRootNode*>(NodeTable.Get(entry));
  // Two links to the same node, so each fact normally reaches it twice.
  root->successors.push_back(CRavNodeEntryRef(node.id, 0, 0));
  root->successors.push_back(CRavNodeEntryRef(node.id, 0, 0));
  root->PropagateInsert(Row({I(1)}));
  // Fact 1 reaches the first link, which grows the list to three and sends
  // fact 2 through all three; then fact 1 goes on to the second link only.
  EXPECT_EQ(growing->seen, (std::vector<std::int32_t>{1, 2, 2, 2, 1}));
  // Fact 3 starts a new walk and sees all three links.
  root->PropagateInsert(Row({I(3)}));
  EXPECT_EQ(growing->seen, (std::vector<std::int32_t>{1, 2, 2, 2, 1, 3, 3, 3}));
}

TEST(ElementTableTest, PlacingLoadedElements) {
  CRavAdaptorTable t;
  // Placing at 3 leaves slot 1 empty until it is filled; an occupied slot, id 0 and a huge id are
  // all refused with id 0, and Add continues after the highest id, at 4.
  EXPECT_EQ(t.Place(3, new CRavAdaptor).id, 3u);
  EXPECT_EQ(t.LastId(), 3u);
  EXPECT_EQ(t.Get(1), nullptr);
  EXPECT_EQ(t.Place(1, new CRavAdaptor).id, 1u);
  EXPECT_EQ(t.Place(3, new CRavAdaptor).id, 0u);  // occupied: the first stays
  EXPECT_EQ(t.Place(0, new CRavAdaptor).id, 0u);
  EXPECT_EQ(t.Place(0xffffffffu, new CRavAdaptor).id, 0u);  // no unbounded growth
  EXPECT_EQ(t.Add(new CRavAdaptor).id, 4u);
}

// Story-file records written and read back through CRavSmartBuf.
class RecordTest : public LoggedTest {
 protected:
  std::string File() const { return (dir_ / "records.dat").string(); }
  CRavSmartBuf out_, in_;
};

TEST_F(RecordTest, ElementsRoundTrip) {
  CRavColumnConstants c;
  c.Append(1, S("x"));
  // Var 4 sits on columns 0 and 2 with the constant "x" on column 1, and id 6 is set so that Load
  // must restore it.
  CRavAdaptor a = AdaptorOf({4, 255, 4}, c);
  a.id = 6;
  CRavDBase& db = NewBase({1, 3});
  db.Insert(Row({I(1), S("a")}));
  db.Insert(Row({I(-2), S("b")}));
  CRavRuleVariableArray vars(2);
  vars.At(0)->SetType(1);
  vars.Bind(Token({{0, I(5)}}));
  CRavNodeEntryRef link(9, 2, 4);

  // The records are written in this order, and the reads below follow the same order.
  ASSERT_TRUE(out_.OpenWrite(File().c_str()));
  ASSERT_TRUE(a.Save(out_));
  ASSERT_TRUE(db.Save(out_));
  ASSERT_TRUE(vars.Save(out_));
  ASSERT_TRUE(link.Save(out_));
  ASSERT_TRUE(out_.Close());

  ASSERT_TRUE(in_.OpenRead(File().c_str()));
  CRavAdaptorTable adaptors;
  const CRavTableRef ar = adaptors.Load(in_);
  ASSERT_EQ(ar.id, 6u);
  const CRavAdaptor* back = adaptors.Get(ar);
  EXPECT_EQ(back->columns, a.columns);
  EXPECT_EQ(back->variableMap, a.variableMap);
  EXPECT_EQ(Printed(back->constants), "(col 1 = \"x\")");
  CRavDBaseTable bases;
  const CRavTableRef dr = bases.Load(in_);
  ASSERT_EQ(dr.id, db.id);
  EXPECT_EQ(bases.Get(dr)->RowCount(), 2u);
  std::uint8_t count = 0;
  // The variable count is read here before Load, which then reads the two variables themselves.
  ASSERT_TRUE(in_.ReadU8(count));
  ASSERT_EQ(count, 2);
  CRavRuleVariableArray varsBack(count);
  EXPECT_TRUE(varsBack.Load(in_));
  EXPECT_EQ(Printed(varsBack), Printed(vars));
  CRavNodeEntryRef linkBack;
  EXPECT_TRUE(linkBack.Load(in_));
  EXPECT_EQ(linkBack.node.id, 9u);
  EXPECT_EQ(linkBack.side, 2u);
  EXPECT_EQ(linkBack.goal, 4u);
  // A clean round trip leaves StoryFileError unset.
  EXPECT_FALSE(StoryFileError);
  in_.Close();
}

TEST_F(RecordTest, VariableRecordWithAnotherKindFails) {
  // With debug tracing on, the load error is written to the log checked below.
  EngineFlags |= OptionDebugTrace;
  ASSERT_TRUE(out_.OpenWrite(File().c_str()));
  // The file holds a single byte 0, which Load takes as the parameter type of variable 0 and
  // rejects.
  out_.WriteU8(0);
  ASSERT_TRUE(out_.Close());
  ASSERT_TRUE(in_.OpenRead(File().c_str()));
  CRavRuleVariableArray vars(1);
  EXPECT_FALSE(vars.Load(in_));
  EXPECT_TRUE(StoryFileError);
  in_.Close();
  EXPECT_NE(Log().find("SaveLoadError: 0x00: invalid parameter type trying to read variable 0."), std::string::npos);
}

TEST_F(RecordTest, NodeOfUnknownTypeFailsAndATruncatedNodeSetsTheError) {
  ASSERT_TRUE(out_.OpenWrite(File().c_str()));
  // A single 32-bit word: node type 8 fails outright, while an And node's record ends too early
  // and sets StoryFileError.
  out_.WriteU32(1);
  ASSERT_TRUE(out_.Close());
  ASSERT_TRUE(in_.OpenRead(File().c_str()));
  EXPECT_FALSE(NodeTable.LoadNode(8, in_));
  EXPECT_FALSE(NodeTable.LoadNode(NodeAnd, in_));
  EXPECT_TRUE(StoryFileError);
  in_.Close();
}

}  // namespace
