// Typed values: comparison, printing, conversion to and from host elements,
// and their story-file records.
#include <clocale>
#include <cmath>
#include <limits>
#include <cstring>

#include "RavLists.h"
#include "RavLog.h"
#include "RavSmartBuf.h"
#include "RavValue.h"
#include "core_support.h"

using ravtest::CoreTest;

namespace {
using V = CRavTypedValue;

// Prints into a 256-byte buffer, which every form tested here fits.
std::string Printed(const CRavTypedValue& v) {
  char text[256];
  v.Print(text, sizeof text);
  return text;
}
}  // namespace

TEST_F(CoreTest, ComparisonTable) {
  AddObject("Bob", 4);
  V bob, bob2, ann;
  bob.SetObject(4, "Bob");
  bob2.SetObject(4, "BOB");
  ann.SetObject(4, "Ann");
  V handle1, handle2, negative;
  handle1.SetHandle(7, 0x10);
  handle2.SetHandle(7, 0x20);
  negative.SetHandle(7, 0x80000000u);
  // Against a real, Less and LessOrEqual compare numerically, but Equal takes the integer part of
  // real + 0.5. For 2.6 that is 3.1, giving 3, so it equals 3 although 3 <= 2.6 is false. For 2.4
  // it is 2.9, giving 2. For -3.6 it is -3.1, giving -3.
  struct Case {
    const char* what;
    V a, b;
    bool less, lessOrEqual, equal;
  } cases[] = {
      {"3 vs 2.6", V::Integer(3), V::Real(2.6f), false, false, true},
      {"3 vs 2.4", V::Integer(3), V::Real(2.4f), false, false, false},
      {"-3 vs -3.4", V::Integer(-3), V::Real(-3.4f), false, false, false},  // int part of -2.9 is -2
      {"-3 vs -3.6", V::Integer(-3), V::Real(-3.6f), false, false, true},
      {"3 vs 3.4", V::Integer(3), V::Real(3.4f), true, true, true},  // int part of 3.9 is 3
      {"3 vs 3.5", V::Integer(3), V::Real(3.5f), true, true, false},
      {"2.6 vs 3", V::Real(2.6f), V::Integer(3), true, true, true},
      {"1.5 vs 1.5", V::Real(1.5f), V::Real(1.5f), false, true, true},
      {"2 vs 5", V::Integer(2), V::Integer(5), true, true, false},
      {"case-folded strings", V::String("Hello"), V::String("hELLO"), false, true, true},
      {"string order", V::String("abc"), V::String("ABD"), true, true, false},
      {"same object, other case", bob, bob2, false, true, true},
      {"larger handle", handle2, handle1, false, false, false},
      {"handles compare signed", negative, handle1, true, true, false},
      {"handle vs handle", handle1, handle2, true, true, false},
      {"handle vs integer word", handle1, V::Integer(0x10), false, true, true},
  };
  // Each case checks all three operators; the streamed text names a failing case.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Less(c.b), c.less) << c.what;
    EXPECT_EQ(c.a.LessOrEqual(c.b), c.lessOrEqual) << c.what;
    EXPECT_EQ(c.a.Equal(c.b), c.equal) << c.what;
  }
  // Objects order by hash first, then by name.
  EXPECT_EQ(ann.Less(bob), HashName("Ann") < HashName("Bob"));
}

TEST_F(CoreTest, RealToIntegerEqualityNeverOverflows) {
  // The integer part of a huge or NaN real cannot be an i32: never equal.
  EXPECT_FALSE(V::Integer(2147483647).Equal(V::Real(1e20f)));
  EXPECT_FALSE(V::Real(std::nanf("")).Equal(V::Integer(0)));
  EXPECT_FALSE(V::Integer(0).Equal(V::Real(-std::numeric_limits<float>::infinity())));
}

TEST_F(CoreTest, RealToIntegerEqualityAddsOneHalfExactly) {
  // The integer part of (r + 0.5) is taken of the exact sum: rounding the
  // sum to a float first would move these reals to the next integer.
  const float belowHalf = std::nextafter(0.5f, 0.0f);  // 0.49999997
  // The exact sum 0.49999997 + 0.5 is 0.99999997, whose integer part is 0. Rounded to a float,
  // that sum would have become 1.0 and matched 1 instead.
  EXPECT_TRUE(V::Integer(0).Equal(V::Real(belowHalf)));
  EXPECT_FALSE(V::Integer(1).Equal(V::Real(belowHalf)));
  EXPECT_TRUE(V::Real(belowHalf).Equal(V::Integer(0)));
  // 8388609 is a float of its own; 8388609.5 is not.
  EXPECT_TRUE(V::Integer(8388609).Equal(V::Real(8388609.0f)));
  EXPECT_TRUE(V::Real(8388609.0f).Equal(V::Integer(8388609)));
  EXPECT_FALSE(V::Integer(8388610).Equal(V::Real(8388609.0f)));
}

// Comparing mismatched types, or an unknown value, returns false and logs a program error. Its
// number follows the operator: 1 for <, 2 for <=, 3 for ==.
TEST_F(CoreTest, InvalidComparisonIsLoggedAndFalse) {
  OpenLog();
  EXPECT_FALSE(V::Integer(1).Equal(V::String("1")));
  EXPECT_FALSE(V::String("x").Less(V::Real(2.5f)));
  EXPECT_FALSE(V().LessOrEqual(V::Integer(4)));
  EXPECT_EQ(Log(),
            "*** program error 3 ***: invalid comparison: 1 == \"1\"\n"
            "*** program error 1 ***: invalid comparison: \"x\" < 2.5\n"
            "*** program error 2 ***: invalid comparison: (unknown) <= 4\n");
}

// Object names print as the object table spells them. An object missing from the table prints
// "(undef key)", and a handle prints as 0x and eight hex digits. Reals print with "%g", gaining
// ".0" only when no '.' appears.
TEST_F(CoreTest, PrintedForms) {
  AddObject("Bob", 4);
  V bob, ghost, handle;
  bob.SetObject(4, "bob");  // printed as the table stores it
  ghost.SetObject(5, "Ghost");
  handle.SetHandle(9, 0x1234);
  struct Case {
    V v;
    const char* text;
  } cases[] = {
      {V(), "(unknown)"},
      {V::Integer(-42), "-42"},
      {V::Real(5.0f), "5.0"},
      {V::Real(2.5f), "2.5"},
      {V::Real(1e6f), "1000000.0"},  // "%g" gives 1e+06: no '.', printed again with one decimal
      {V::Real(1.5e-7f), "1.5e-07"},
      {V::Real(-0.125f), "-0.125"},
      {V::String("hi"), "\"hi\""},
      {bob, "Bob"},
      {ghost, "(undef key)"},
      {handle, "0x00001234"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.v), c.text);
}

TEST_F(CoreTest, RealPrintingIgnoresTheHostLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
  // first.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  // Reals print with '.' even under a decimal-comma locale. EXPECT failures do not return early,
  // so the saved locale is put back below.
  EXPECT_EQ(Printed(V::Real(2.5f)), "2.5");
  EXPECT_EQ(Printed(V::Real(5.0f)), "5.0");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// A variable prints as its type in parentheses, then its value. An object type with no key shows
// "(type 7)(undef key)", and an out variable gets "[out] " in front. A typed parameter with no
// value prints "(undef value)".
TEST_F(CoreTest, ParameterAndVariablePrintedForms) {
  CRavVariable bound;
  bound.SetType(1);
  bound.SetValue(CRavValue{5, 0, ""});
  bound.SetDefined(true);
  EXPECT_EQ(Printed(bound), "(INTEGER)5");

  CRavVariable object;
  object.SetType(7);
  EXPECT_EQ(Printed(object), "(type 7)(undef key)");

  CRavVariable unknown;
  unknown.SetOut(true);
  EXPECT_EQ(Printed(unknown), "[out] (unknown)");

  CRavParameter constant(V::String("x"));
  EXPECT_EQ(Printed(constant), "\"x\"");
  CRavParameter undefined;
  undefined.SetType(2);
  EXPECT_EQ(Printed(undefined), "(undef value)");
}

// Print writes at most size - 1 characters and a terminator, and returns the count written. With
// 16 bytes that is 15: the opening quote and 14 x's, with no closing quote.
TEST_F(CoreTest, PrintIsCutAtTheBuffer) {
  V v = V::String(std::string(100, 'x').c_str());
  char text[16];
  // Filling with '#' shows that the terminator was written by Print itself.
  std::memset(text, '#', sizeof text);
  std::size_t n = v.Print(text, sizeof text);
  EXPECT_EQ(n, 15u);
  EXPECT_EQ(std::string(text), "\"" + std::string(14, 'x'));
}

// Copying duplicates string storage (other pointer, same text) and keeps a handle value a handle.
// For a named object it copies the name and hash key and leaves the word 0, by copy construction
// and by assignment alike.
TEST_F(CoreTest, CopyKeepsHandlesAndCopiesStrings) {
  V s = V::String("abc");
  V copy = s;
  EXPECT_NE(copy.AsString(), s.AsString());
  EXPECT_STREQ(copy.AsString(), "abc");
  V h;
  h.SetHandle(6, 77);
  V hc(h);
  EXPECT_TRUE(hc.IsObjectWithHandle());
  EXPECT_EQ(hc.Handle(), 77u);
  V n;
  n.SetObject(6, "Bob");
  V nc;
  nc = n;
  EXPECT_EQ(nc.Name(), "Bob");
  EXPECT_EQ(nc.Key(), HashName("Bob"));
  EXPECT_EQ(nc.Word(), 0u);
}

// SetValue on an unknown type stores nothing and logs a compile error at LineNumber. The message
// ends in an extra blank line.
TEST_F(CoreTest, SetValueOnUnknownTypeStoresNothingAndReports) {
  OpenLog();
  LineNumber = 8;
  V v;
  v.SetValue(CRavValue{5, 0, ""});
  EXPECT_EQ(v.Word(), 0u);
  EXPECT_EQ(Log(), "line 8: error: CRavTypedValue::SetValue() called and type == unknown.\n\n");
}

// Type 4 with a name resolves the object only while EngineFlags has ResolveObjects. The value then
// takes the object's type (6) and keeps the spelling given. An unknown name logs an error and
// leaves type 0, while types 1 and 3 take the integer or string argument directly.
TEST_F(CoreTest, LiteralIdentifiersResolveOnlyWithResolveObjects) {
  OpenLog();
  AddObject("Bob", 6);
  EngineFlags = ModeDeclarations;
  EXPECT_EQ(V(4, 0, "Bob").GetType(), 0u);
  EngineFlags = ResolveObjects;
  V bob(4, 0, "BOB");
  EXPECT_EQ(bob.GetType(), 6u);
  EXPECT_EQ(bob.Name(), "BOB");
  EXPECT_EQ(bob.Key(), HashName("BOB"));
  LineNumber = 4;
  EXPECT_EQ(V(4, 0, "Nobody").GetType(), 0u);
  EXPECT_EQ(Log(), "line 4: error: object 'Nobody' is not defined.\n");
  EXPECT_EQ(V(1, -9, nullptr).AsInteger(), -9);
  EXPECT_STREQ(V(3, 0, "t").AsString(), "t");
}

// A host element whose handle is in the object table becomes a named object, not a handle value.
// An unknown handle becomes type 255 and keeps the handle. A string element with value 0 gives a
// null string, which ToArgument turns back into value 0.
TEST_F(CoreTest, HostElementsToValuesAndBack) {
  CRavObjectDef* bob = AddObject("Bob", 7);
  ASSERT_TRUE(ObjectTable.SetHandle(0x99, bob));

  CRavArgumentDesc known{7, 0x99, nullptr};
  V k(known);
  EXPECT_EQ(k.GetType(), 7u);
  EXPECT_FALSE(k.IsObjectWithHandle());
  EXPECT_EQ(k.Name(), "Bob");

  CRavArgumentDesc stranger{7, 0x55, nullptr};
  V s(stranger);
  EXPECT_EQ(s.GetType(), 255u);
  EXPECT_EQ(s.Handle(), 0x55u);

  CRavArgumentDesc nullString{3, 0, nullptr};
  V ns(nullString);
  EXPECT_EQ(ns.GetType(), 3u);
  EXPECT_EQ(ns.AsString(), nullptr);
  CRavArgumentDesc* back = ns.ToArgument();
  EXPECT_EQ(back->type, 3);
  EXPECT_EQ(back->value, 0u);
  DeleteArgumentChain(back);

  // A named object answers with its current handle, an unknown name with 0.
  CRavArgumentDesc* e = k.ToArgument();
  EXPECT_EQ(e->type, 7);
  EXPECT_EQ(e->value, 0x99u);
  DeleteArgumentChain(e);
  V nobody;
  nobody.SetObject(7, "Nobody");
  e = nobody.ToArgument();
  EXPECT_EQ(e->value, 0u);
  DeleteArgumentChain(e);

  // A real element carries the float's bit pattern in its value. memcpy copies the bits without
  // breaking aliasing rules; integer -5 travels as its two's-complement word.
  float f = 1.25f;
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  CRavArgumentDesc real{2, bits, nullptr};
  EXPECT_EQ(V(real).AsReal(), 1.25f);
  CRavArgumentDesc integer{1, static_cast<std::uint32_t>(-5), nullptr};
  EXPECT_EQ(V(integer).AsInteger(), -5);
}

namespace {
// Writes with `write`, then reads back with `read`.
template <class W, class R>
void RoundTrip(const std::filesystem::path& file, W write, R read) {
  {
    // The writer is closed in its own scope before OpenRead, so the file is complete when reading
    // starts. A failed ASSERT returns only from this helper.
    CRavSmartBuf out;
    ASSERT_TRUE(out.OpenWrite(file.c_str()));
    ASSERT_TRUE(write(out));
    ASSERT_TRUE(out.Close());
  }
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  read(in);
}
}  // namespace

TEST_F(CoreTest, TypedValueRecords) {
  AddObject("Bob", 6);
  V bob;
  bob.SetObject(6, "bob");
  V h;
  h.SetHandle(9, 0xabcdef);
  // The list covers unknown, integer, real, string, null string, named object and
  // object-with-handle values.
  V values[] = {V(), V::Integer(-3), V::Real(0.5f), V::String("txt"), V::String(nullptr), bob, h};
  auto file = Path("values.bin");
  RoundTrip(
      file,
      [&](CRavSmartBuf& b) {
        for (const V& v : values)
          if (!v.Save(b)) return false;
        return true;
      },
      [&](CRavSmartBuf& b) {
        for (const V& v : values) {
          V r;
          ASSERT_TRUE(r.Load(b));
          EXPECT_EQ(r.GetType(), v.GetType());
          EXPECT_EQ(Printed(r), Printed(v));
          EXPECT_EQ(r.IsObjectWithHandle(), v.IsObjectWithHandle());
        }
        // Reading well-formed records leaves StoryFileError unset.
        EXPECT_FALSE(StoryFileError);
      });
  std::string bytes = ravtest::ReadFile(file);
  // format byte, then '0' type 0; '0' type 1 -3; ...
  EXPECT_EQ(bytes.substr(0, 6), std::string("\0" "0\0\0\0\0", 6));
  // The file opens with one format byte. The unknown value takes marker '0' and a 4-byte
  // little-endian type with no word, so the integer record starts at offset 6: '0', type 1, then
  // -3 as fd ff ff ff.
  EXPECT_EQ(bytes.substr(6, 9), std::string("0\x01\0\0\0\xfd\xff\xff\xff", 9));
  // The object with a handle: marker '1', type 9, the handle.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("1\x09\0\0\0\xef\xcd\xab\0", 9));
}

// Loading a named object checks the object table: Bob's saved type 6 no longer matches type 8, so
// Load fails and sets StoryFileError. The second Load reads the next record, Ann, which fails
// because Ann is gone.
TEST_F(CoreTest, LoadingAnObjectValueChecksTheObjectTable) {
  OpenLog();
  EngineFlags = 0;
  AddObject("Bob", 6);
  AddObject("Ann", 6);
  V bob, ann;
  bob.SetObject(6, "Bob");
  ann.SetObject(6, "Ann");
  auto file = Path("objects.bin");
  RoundTrip(
      file, [&](CRavSmartBuf& b) { return bob.Save(b) && ann.Save(b); },
      [&](CRavSmartBuf&) {});
  // Bob is re-added with type 8 so that the saved type 6 disagrees, and Ann is not re-added at
  // all.
  ObjectTable.Clear();
  AddObject("Bob", 8);
  LineNumber = 2;
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  V r;
  EXPECT_FALSE(r.Load(in));
  EXPECT_TRUE(StoryFileError);
  EXPECT_EQ(Log(),
            "line 2: error: LOAD ERROR: object type saved type_6 does not correspond to object 'Bob''s type_8.\n");
  LineNumber = 3;
  EXPECT_FALSE(r.Load(in));
  EXPECT_EQ(Log().substr(Log().find("line 3")), "line 3: error: LOAD ERROR: object 'Ann' is not defined.\n");
}

// A parameter list saves a count, then each element's kind (0 constant, 1 variable) and fields. A
// constant keeps its out flag and value, and a variable keeps its index, type, anonymous and bound
// flags.
TEST_F(CoreTest, ParameterAndVariableRecords) {
  CRavParameterList list;
  auto* c = new CRavParameter(V::Integer(5));
  c->SetOut(true);
  auto* v = new CRavVariable;
  v->SetType(3);
  v->SetIndex(4);
  v->SetAnonymous(true);
  v->SetBound(true);
  list.Append(c);
  list.Append(v);
  auto file = Path("list.bin");
  RoundTrip(
      file, [&](CRavSmartBuf& b) { return list.Save(b); },
      [&](CRavSmartBuf& b) {
        CRavParameterList r;
        ASSERT_TRUE(r.Load(b));
        ASSERT_EQ(r.Count(), 2u);
        EXPECT_EQ(r.At(0)->Kind(), 0);
        EXPECT_TRUE(r.At(0)->IsOut());
        EXPECT_TRUE(r.At(0)->IsDefined());
        EXPECT_EQ(r.At(0)->AsInteger(), 5);
        EXPECT_EQ(r.At(1)->Kind(), 1);
        EXPECT_EQ(r.At(1)->VariableIndex(), 4);
        EXPECT_TRUE(r.At(1)->IsAnonymous());
        EXPECT_TRUE(r.At(1)->IsBound());
        EXPECT_EQ(r.At(1)->GetType(), 3u);
      });
  std::string bytes = ravtest::ReadFile(file);
  // count 2; kind 0, '0', type 1, 5, defined 1, out 1, shared 0; kind 1 ...
  EXPECT_EQ(bytes.substr(1, 14), std::string("\x02\0" "0\x01\0\0\0\x05\0\0\0\x01\x01\0", 14));
}

TEST_F(CoreTest, ParameterListReadStopsAtABadKind) {
  OpenLog();
  EngineFlags = OptionDebugTrace;
  auto file = Path("bad.bin");
  // The bytes are the format byte, a count of 2, then kind 7 for the first element.
  ravtest::WriteFile(file, std::string("\0\x02\x07", 3));
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  CRavParameterList r;
  // A kind byte other than 0 or 1 stops the read: Load fails, sets StoryFileError and keeps no
  // element. The log names the bad byte and the element number.
  EXPECT_FALSE(r.Load(in));
  EXPECT_TRUE(StoryFileError);
  EXPECT_EQ(r.Count(), 0u);
  EXPECT_EQ(Log(), "line 1: error: SaveLoadError: 0x07: invalid parameter type trying to read parameter 0.\n");
}
