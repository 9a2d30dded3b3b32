// Parameter lists, type lists and their checks, with the reasons they leave
// in ConflictText.
#include "RavLists.h"
#include "RavFunctions.h"
#include "core_support.h"

using ravtest::Arg;
using ravtest::ArgChain;
using ravtest::CoreTest;
using ravtest::StrArg;

namespace {
// A parameter holding a constant of the given typed value.
CRavParameter* Constant(const CRavTypedValue& v) { return new CRavParameter(v); }
// A parameter with neither type nor value: its type reads as 0.
CRavParameter* Untyped() { return new CRavParameter; }

// A named variable of the compile-time table (shared, owned by the table).
CRavVariable* Var(const char* name, std::uint32_t type = 1) {
  // A name already in the table returns its existing variable, so repeated calls share one
  // variable and the type applies only when it is created.
  if (CRavVariable* v = VariableTable.Find(name)) return v;
  auto* v = new CRavVariable;
  v->SetType(type);
  EXPECT_TRUE(VariableTable.Add(CRavVariableTable::MakeKey(name), v));
  return v;
}
}  // namespace

TEST_F(CoreTest, MatchParameterTypesModes) {
  // Type list (0, 3) against (INTEGER, untyped).
  {
    CRavTypeList types({0, 3});
    CRavParameterList list;
    list.Append(Constant(CRavTypedValue::Integer(1)));
    list.Append(Untyped());
    // In this mode a 0 in the type list takes the parameter's type (INTEGER, 1), while the 3 stays
    // and the untyped parameter keeps 0.
    EXPECT_TRUE(MatchParameterTypes(&list, &types, MatchModeTakeTypes));
    EXPECT_EQ(types.Types(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(list.At(1)->GetType(), 0u);  // mode 2 leaves the parameters alone
  }
  {
    CRavTypeList types({0, 3});
    CRavParameterList list;
    list.Append(Constant(CRavTypedValue::Integer(1)));
    list.Append(Untyped());
    // Here the type list is left alone, and the untyped parameter takes type 3 from it; a 0 in the
    // list accepts the INTEGER constant.
    EXPECT_TRUE(MatchParameterTypes(&list, &types, MatchModeTypeParameters));
    EXPECT_EQ(types.Types(), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(list.At(1)->GetType(), 3u);
    // Matching gives the parameter a type only, not a value.
    EXPECT_FALSE(list.At(1)->IsDefined());
  }
  {
    CRavTypeList types({0, 3});
    CRavParameterList list;
    list.Append(Untyped());
    list.Append(Untyped());
    // A 0 on either side is accepted in check mode, and neither the list nor the parameters
    // change.
    EXPECT_TRUE(MatchParameterTypes(&list, &types, MatchModeCheck));
    EXPECT_EQ(list.At(1)->GetType(), 0u);
  }
}

TEST_F(CoreTest, MatchParameterTypesFailures) {
  struct Case {
    std::vector<std::uint32_t> declared;
    std::vector<CRavTypedValue> values;
    bool withTypes;
    bool ok;
    const char* reason;
  } cases[] = {
      {{1, 1}, {CRavTypedValue::Integer(1), CRavTypedValue::Integer(2), CRavTypedValue::Integer(3)}, true, false,
       "parameter lists do not match: different arity"},
      {{3, 1}, {CRavTypedValue::Integer(1), CRavTypedValue::Integer(2)}, true, false,
       "parameter 1: type mismatch. (Parameter 1 is the \"this\" object)"},
      {{1, 3}, {CRavTypedValue::Integer(1), CRavTypedValue::Integer(2)}, true, false, "parameter 2: type mismatch"},
      {{}, {}, false, true, ""},
      {{}, {CRavTypedValue::Integer(1)}, false, false, "parameter lists do not match: different arity"},
      {{}, {}, true, true, ""},
  };
  for (const auto& c : cases) {
    CRavTypeList types(c.declared);
    CRavParameterList list;
    for (const auto& v : c.values) list.Append(Constant(v));
    // Cleared first so that each successful case can show that a match writes no reason.
    ConflictText[0] = '\0';
    // Without a type list only an empty parameter list matches; positions in reasons count from 1,
    // and a mismatch at the first adds the "this" note.
    EXPECT_EQ(MatchParameterTypes(&list, c.withTypes ? &types : nullptr, MatchModeCheck), c.ok) << c.reason;
    EXPECT_STREQ(ConflictText, c.reason);
  }
}

TEST_F(CoreTest, AllTypedNamesThePosition) {
  CRavObjectDef* bob = AddObject("Bob", 7);
  // Only handle 1 names an object; 0x4444 names none.
  ASSERT_TRUE(ObjectTable.SetHandle(1, bob));
  // An event whose second argument is an unknown object handle.
  ArgChain first(Arg(7, 1, Arg(7, 0x4444)));
  // The list is still built when a handle is unknown; AllTyped then names the position it cannot
  // type.
  CRavParameterList* list = CRavParameterList::FromArguments(first.get());
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->AllTyped());
  EXPECT_STREQ(ConflictText, "type of parameter 2 unknown");
  delete list;

  // Starting at the second element puts the unknown handle first, which brings the "this" note
  // unless Plain is given.
  list = CRavParameterList::FromArguments(first->next);
  EXPECT_FALSE(list->AllTyped());
  EXPECT_STREQ(ConflictText, "type of parameter 1 unknown (the \"this\" object)");
  EXPECT_FALSE(list->AllTyped(RavFirstParameter::Plain));
  EXPECT_STREQ(ConflictText, "type of parameter 1 unknown");
  delete list;
}

TEST_F(CoreTest, BindingChecks) {
  CRavVariable* x = Var("X");
  CRavVariable* y = Var("Y");
  y->SetOut(true);
  CRavParameterList list;
  list.Append(x);
  list.Append(y);
  list.Append(Untyped());

  // X is unbound and comes first, so the first position is reported.
  EXPECT_FALSE(list.AllBound());
  EXPECT_STREQ(ConflictText, "parameter 1 is an unbound variable (the \"this\" object)");
  EXPECT_FALSE(list.AllBound(RavFirstParameter::Plain));
  EXPECT_STREQ(ConflictText, "parameter 1 is an unbound variable");
  // MarkBound binds every variable in the list, [out] ones included.
  list.MarkBound();
  EXPECT_TRUE(x->IsBound());
  EXPECT_TRUE(y->IsBound());
  y->SetBound(false);
  EXPECT_FALSE(list.AllBound());
  // With only Y unbound, the check now stops at position 2.
  EXPECT_STREQ(ConflictText, "parameter 2 is an unbound variable");
  // An unbound [out] variable is accepted as an input check.
  EXPECT_FALSE(list.AllInputsBound());
  // The untyped parameter at position 3 is no variable but has no value, which gives a different
  // reason.
  EXPECT_STREQ(ConflictText, "value of parameter 3 unknown");
  list.Destroy();  // the variables belong to the table and survive
  EXPECT_EQ(VariableTable.Find("X"), x);

  CRavParameterList first;
  first.Append(Untyped());
  // An untyped parameter is reported for its missing value, not as an unbound variable.
  EXPECT_FALSE(first.AllBound());
  EXPECT_STREQ(ConflictText, "value of parameter 1 unknown (the \"this\" object)");
}

TEST_F(CoreTest, NoRepeatedUnbound) {
  // f(_X, _X) with _X unbound.
  CRavVariable* x = Var("X");
  CRavParameterList list;
  list.Append(x);
  list.Append(x);
  EXPECT_FALSE(list.NoRepeatedUnbound());
  // The first use of _X is allowed; its second use is the one reported.
  EXPECT_STREQ(ConflictText, "parameter 2 references an unbound variable already used");
  x->SetBound(true);
  // A bound variable may appear any number of times.
  EXPECT_TRUE(list.NoRepeatedUnbound());
  // Anonymous variables have their own indexes.
  auto* a = new CRavVariable;
  auto* b = new CRavVariable;
  // Each anonymous key is new, so a and b are two separate variables and neither is a repeat.
  ASSERT_TRUE(VariableTable.Add(VariableTable.MakeAnonymousKey(), a));
  ASSERT_TRUE(VariableTable.Add(VariableTable.MakeAnonymousKey(), b));
  CRavParameterList anon;
  anon.Append(a);
  anon.Append(b);
  EXPECT_TRUE(anon.NoRepeatedUnbound());
}

TEST_F(CoreTest, ArgumentChainsBothWays) {
  // A null chain gives an empty list rather than nullptr, and an empty list gives back a null
  // chain.
  CRavParameterList* empty = CRavParameterList::FromArguments(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Count(), 0u);
  EXPECT_EQ(empty->ToArguments(), nullptr);
  delete empty;

  // Type 2 carries the raw bits of a float, as type 1 carries an integer.
  ArgChain a(Arg(1, 42, Arg(2, 0x3fc00000u, StrArg("text"))));  // 42, 1.5f, "text"
  CRavArgumentDesc* b = a->next;
  CRavArgumentDesc* c = b->next;
  CRavParameterList* list = CRavParameterList::FromArguments(a.get());
  ASSERT_EQ(list->Count(), 3u);
  char text[200];
  // Each value prints in its own form, the string in quotes.
  list->Print(text, sizeof text);
  EXPECT_STREQ(text, "42, 1.5, \"text\"");
  // Parameters built from host arguments hold values and are never out.
  EXPECT_TRUE(list->At(2)->IsDefined());
  EXPECT_FALSE(list->At(2)->IsOut());

  CRavArgumentDesc* chain = list->ToArguments();
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->type, 1);
  EXPECT_EQ(chain->value, 42u);
  EXPECT_EQ(chain->next->value, 0x3fc00000u);
  // The engine's chain holds its own copy of the string.
  EXPECT_NE(chain->next->next->value, c->value);
  EXPECT_STREQ(reinterpret_cast<const char*>(chain->next->next->value), "text");
  EXPECT_EQ(chain->next->next->next, nullptr);
  // The engine's chain is freed on its own; the list does not share it.
  DeleteArgumentChain(chain);
  delete list;
  // The host's chain is untouched.
  EXPECT_EQ(a->next, b);
  EXPECT_STREQ(reinterpret_cast<const char*>(c->value), "text");
}

TEST_F(CoreTest, OverlongOrCyclicChainsAreRefused) {
  ArgChain chain;
  // Each new element is put in front, so the chain ends up 256 long.
  for (int i = 0; i < 256; ++i) chain.reset(Arg(1, 0, chain.release()));
  EXPECT_EQ(CRavParameterList::FromArguments(chain.get()), nullptr);
  CRavArgumentDesc* last = chain.get();
  // After 254 steps from the head, last is the 255th element.
  for (int i = 0; i < 254; ++i) last = last->next;
  ArgChain cut(last->next);  // the 256th element
  last->next = nullptr;
  CRavParameterList* list = CRavParameterList::FromArguments(chain.get());
  ASSERT_NE(list, nullptr);
  // 255 elements are the most a chain may have.
  EXPECT_EQ(list->Count(), 255u);
  delete list;
  // A host chain that loops back on itself ends too.
  CRavArgumentDesc loop{1, 1, nullptr};
  loop.next = &loop;
  // A chain that loops back is refused instead of being followed without end.
  EXPECT_EQ(CRavParameterList::FromArguments(&loop), nullptr);
  loop.next = nullptr;  // ends the chain before the element goes
}

// The rest of the chain, then the string, then the element: a leak checker
// sees nothing left, and a chain far longer than any stack holds goes too.
TEST_F(CoreTest, DeletingTheHeadFreesTheWholeChainWithItsStrings) {
  delete Arg(1, 5, StrArg("text", Arg(7, 0x10, StrArg(nullptr))));
  CRavArgumentDesc* longChain = nullptr;
  // Even positions hold integers and odd ones strings, so half of the elements own a string.
  for (int i = 0; i < 300000; ++i) longChain = (i % 2) ? StrArg("x", longChain) : Arg(1, i, longChain);
  delete longChain;
}

TEST_F(CoreTest, OutBitsRoundTrip) {
  CRavParameterList list;
  for (int i = 0; i < 9; ++i) list.Append(Untyped());
  CRavBitVector bits(9);
  bits.Set(1);
  bits.Set(8);
  // Each set bit sets the out flag of the parameter at its position, here 1 and 8.
  list.SetOutBits(bits);
  EXPECT_TRUE(list.At(1)->IsOut());
  EXPECT_TRUE(list.At(8)->IsOut());
  EXPECT_FALSE(list.At(0)->IsOut());
  CRavBitVector back(9);
  back.Set(0);
  // GetOutBits writes every bit, so bit 0 set above is cleared: bit 1 gives 0x40 in byte 0, and
  // bit 8, the high bit of byte 1, gives 0x80.
  list.GetOutBits(back);
  EXPECT_EQ(back.Byte(0), 0x40);
  EXPECT_EQ(back.Byte(1), 0x80);
}

TEST_F(CoreTest, TypeListHelpers) {
  CRavParameterList list;
  list.Append(Constant(CRavTypedValue::Integer(1)));
  list.Append(Constant(CRavTypedValue::String("s")));
  // Each type is taken from its constant's value: INTEGER 1, STRING 3.
  CRavTypeList* t = CRavTypeList::FromParameters(list);
  EXPECT_EQ(t->Types(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(t->AllKnown());
  delete t;
  // Each pair gives the type list its second number, so {4, 2} and {0, 0} give 2 and 0; the 0
  // makes AllKnown false.
  t = CRavTypeList::FromColumns({{4, 2}, {0, 0}});
  EXPECT_EQ(t->Types(), (std::vector<std::uint32_t>{2, 0}));
  EXPECT_FALSE(t->AllKnown());
  delete t;
}
