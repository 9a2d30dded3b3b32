// Bit vectors, signatures and function definitions with their records.
#include "RavFunctions.h"
#include "RavSmartBuf.h"
#include "core_support.h"

using ravtest::CoreTest;

TEST(BitVector, SizeAndBitOrder) {
  struct Case {
    std::uint32_t bits, bytes;
  } cases[] = {{0, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {255, 32}, {256, 1}};
  // For 0 to 255 bits each expected count is bits / 8 + 1, e.g. 15 gives 1 + 1 = 2 and 255 gives
  // 31 + 1 = 32; a vector made for 256 bits is expected to hold a single byte.
  for (const auto& c : cases) EXPECT_EQ(CRavBitVector(c.bits).ByteCount(), c.bytes) << c.bits;

  CRavBitVector v(10);
  v.Set(0);
  v.Set(9);
  // Bits run from the high end of each byte: bit 0 is 0x80 of byte 0, and bit 9 is byte 9 / 8 = 1,
  // mask 0x80 >> (9 % 8) = 0x40.
  EXPECT_EQ(v.Byte(0), 0x80);
  EXPECT_EQ(v.Byte(1), 0x40);
  EXPECT_TRUE(v.Test(9));
  v.Reset(0);
  EXPECT_FALSE(v.Test(0));
  // Bits beyond the vector read as clear and are not stored.
  v.Set(100);
  EXPECT_FALSE(v.Test(100));
  // Clear zeroes the bytes but keeps the size, so byte 1 can still be read.
  v.Clear();
  EXPECT_EQ(v.Byte(1), 0);

  CRavBitVector w(1);
  // Assign takes over v's size as well as its bits: w, made for one bit and so one byte, ends with
  // v's two.
  w.Assign(v);
  EXPECT_EQ(w.ByteCount(), 2u);
}

TEST_F(CoreTest, TavQuerySignature) {
  // query Ask((INTEGER)_A, [out](INTEGER)_B, [out](STRING)_C) (1,2,3,4)
  CRavParameterList params;
  // Types 1 and 3 print as INTEGER and STRING below.
  for (std::uint32_t t : {1u, 1u, 3u}) {
    auto* v = new CRavVariable;
    v->SetType(t);
    params.Append(v);
  }
  params.At(1)->SetOut(true);
  params.At(2)->SetOut(true);
  CRavFunctionSignature sig("Ask", &params);
  EXPECT_EQ(sig.outBits.Byte(0), 0);  // made with every out bit clear
  // GetOutBits copies each parameter's out flag into the bit of its position: positions 1 and 2
  // give 0x40 | 0x20 = 0x60.
  params.GetOutBits(sig.outBits);
  EXPECT_EQ(sig.outBits.Byte(0), 0x60);
  EXPECT_EQ(sig.types->Types(), (std::vector<std::uint32_t>{1, 1, 3}));
  char text[200];
  // Each parameter prints as its type in parentheses, with "[out] " in front when its out bit is
  // set.
  sig.Print(text, sizeof text);
  EXPECT_STREQ(text, "Ask( (INTEGER)_, [out] (INTEGER)_, [out] (STRING)_ )");

  // With no parameter list the type list is empty, and the out bits get the one byte that a
  // zero-bit vector has.
  CRavFunctionSignature none("Tick", nullptr);
  none.Print(text, sizeof text);
  EXPECT_STREQ(text, "Tick(  )");
  EXPECT_EQ(none.outBits.ByteCount(), 1u);

  CRavTypeList* types = new CRavTypeList({0, 2, 9});
  delete none.types;
  none.types = types;
  none.Print(text, sizeof text);
  // Type 0 prints as unknown and 2 as REAL; a number with no name prints as "type" and its value.
  EXPECT_STREQ(text, "Tick( (unknown)_, (REAL)_, (type 9)_ )");
}

TEST_F(CoreTest, FunctionRecordRoundTrip) {
  CRavFunctionDef def;
  def.line = 17;
  def.conditionCount = 3;
  def.actionCount = 4;
  def.node.id = 9;
  def.kind = FunctionTavQuery;
  def.key1 = 1;
  def.key2 = 2;
  def.key3 = 3;
  def.key4 = 0xffffffffu;
  def.handle = 55;
  def.signature = new CRavFunctionSignature("Ask", nullptr);
  def.signature->types->Append(1);
  def.signature->types->Append(3);
  def.signature->outBits.Set(1);

  auto file = Path("function.bin");
  {
    CRavSmartBuf out;
    ASSERT_TRUE(out.OpenWrite(file.c_str()));
    ASSERT_TRUE(def.Save(out));
    ASSERT_TRUE(out.Close());
  }
  // After the format byte come line, conditionCount, actionCount and node id as little-endian
  // 32-bit words, kind as one byte, the four keys as words, the name with its NUL, the out bits as
  // a word byte count (1) then byte 0x40, and the types as a one-byte count (2) then one word
  // each; handle is not written.
  const std::string expected = std::string("\0", 1) +
                               std::string("\x11\0\0\0\x03\0\0\0\x04\0\0\0\x09\0\0\0\x02", 17) +
                               std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0\xff\xff\xff\xff", 16) +
                               std::string("Ask\0", 4) + std::string("\x01\0\0\0\x40", 5) +
                               std::string("\x02\x01\0\0\0\x03\0\0\0", 9);
  EXPECT_EQ(ravtest::ReadFile(file), expected);

  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  CRavFunctionDef back;
  ASSERT_TRUE(back.Load(in));
  EXPECT_EQ(back.line, 17);
  EXPECT_EQ(back.conditionCount, 3u);
  EXPECT_EQ(back.actionCount, 4u);
  EXPECT_EQ(back.node.id, 9u);
  EXPECT_EQ(back.kind, FunctionTavQuery);
  EXPECT_EQ(back.key4, 0xffffffffu);
  // The handle is not part of the record, so a loaded definition keeps 0.
  EXPECT_EQ(back.handle, 0u);
  EXPECT_STREQ(back.Name(), "Ask");
  // The arity is the count of the signature's types, here 1 and 3.
  EXPECT_EQ(back.Arity(), 2);
  EXPECT_TRUE(back.signature->outBits.Test(1));
  EXPECT_EQ(back.signature->types->Types(), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_FALSE(StoryFileError);
}

TEST_F(CoreTest, ObjectRecordAndTruncatedReads) {
  CRavObjectDef empty("");
  auto file = Path("object.bin");
  {
    CRavSmartBuf out;
    ASSERT_TRUE(out.OpenWrite(file.c_str()));
    ASSERT_TRUE(empty.Save(out));
    ASSERT_TRUE(out.Close());
  }
  // An empty name is a single NUL, then type and the four keys.
  EXPECT_EQ(ravtest::ReadFile(file), std::string(1 + 1 + 1 + 16, '\0'));

  // A record cut short reads what is there and flags the load.
  ravtest::WriteFile(file, std::string("\0Bob\0\x05\x01\0", 8));
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  CRavObjectDef o("");
  // After the format byte the file holds "Bob", its NUL, type 5 and only two bytes of the first
  // key, so Load fails and sets StoryFileError while keeping the name and type it had read.
  EXPECT_FALSE(o.Load(in));
  EXPECT_TRUE(StoryFileError);
  EXPECT_EQ(o.name, "Bob");
  EXPECT_EQ(o.type, 5);
}

TEST_F(CoreTest, DamagedBitVectorCountIsRefused) {
  auto file = Path("bits.bin");
  // A format byte, then a byte count of 0xffffffff for the vector.
  ravtest::WriteFile(file, std::string("\0\xff\xff\xff\xff", 5));
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  CRavBitVector v(3);
  EXPECT_FALSE(v.Load(in));
  EXPECT_TRUE(StoryFileError);
  // The refused load leaves the vector at the one byte its three bits need.
  EXPECT_EQ(v.ByteCount(), 1u);
}

TEST_F(CoreTest, SmartBufBlocksAndStrings) {
  auto file = Path("blocks.bin");
  std::string longText(1023, 'q');
  {
    CRavSmartBuf out;
    ASSERT_TRUE(out.OpenWrite(file.c_str()));
    // 1 format byte + 1023 bytes: the data ends exactly on a block boundary.
    ASSERT_TRUE(out.WriteBytes(longText.data(), longText.size()));
    ASSERT_TRUE(out.Flush());
    // Strings are written with their NUL, so this one takes 1023 + 1 = 1024 bytes and the next
    // 1025, as the size check below adds up.
    ASSERT_TRUE(out.WriteString(longText.c_str()));
    ASSERT_TRUE(out.WriteString((longText + "q").c_str()));
    ASSERT_TRUE(out.Close());
  }
  EXPECT_EQ(ravtest::ReadFile(file).size(), 1024u + 1024u + 1025u);
  CRavSmartBuf in;
  ASSERT_TRUE(in.OpenRead(file.c_str()));
  // This passes over the raw 1023 bytes; the format byte is not counted here.
  ASSERT_TRUE(in.Skip(1023));
  std::string s;
  ASSERT_TRUE(in.ReadString(s));
  EXPECT_EQ(s, longText);
  // A longer string comes back whole, across the block boundary.
  ASSERT_TRUE(in.ReadString(s));
  EXPECT_EQ(s, longText + "q");
  // Nothing is left: a read fails and leaves its destination unchanged.
  EXPECT_FALSE(in.ReadString(s));
  EXPECT_EQ(s, longText + "q");
  std::uint32_t v = 7;
  EXPECT_FALSE(in.ReadU32(v));
  EXPECT_EQ(v, 7u);
}
