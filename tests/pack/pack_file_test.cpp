// The pack format, the writer and the reader with its stream handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "file_seam.h"
#include "pack_file.h"
#include "pack_test_util.h"

namespace {

using namespace packtest;

// The tests use relative paths and FileNames lists ".", so they rely on running inside the
// fixture's own folder.
class PackTest : public TempDirTest {
 protected:
  // The names in the test's folder, sorted.
  static std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
    // Sorting makes the expected listings in the fault tests independent of the order the
    // directory yields.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes each (path, contents) source and packs them in list order.
  bool Pack(const std::vector<std::pair<std::string, std::string>>& files, const char* out,
            bool scramble = false, const char* prefix = nullptr) {
    CPackFileList list;
    for (const auto& [path, data] : files) {
      // The source must exist before AddFile, which refuses paths that are not existing regular
      // files (see AddFileTakesRegularFilesOnly).
      WriteFile(PackPathToHost(path.c_str()), data);
      // Stops at the first refused path, and WritePack is then never called.
      if (!list.AddFile(path.c_str())) return false;
    }
    // List order is only the AddFile order; the written pack sorts its entries itself (see
    // DirectorySortsLikeStricmpAndKeepsBackslashes).
    return list.WritePack(out, false, prefix, scramble);
  }

  // Everything an entry holds, read through a handle in one go.
  static std::string ReadAll(CPackFile& pack, const char* name, const char* mode = "rb") {
    CPackHandle* h = pack.OpenEntry(name, mode);
    EXPECT_NE(h, nullptr) << name;
    // Returning early after the failure is recorded keeps Find's result from being used for a name
    // that was not opened.
    if (!h) return {};
    // Eight spare bytes let Read be asked for more than the entry holds; the returned count trims
    // the string, and Eof must then be 1, showing the read stopped at the entry's end rather than
    // filling the slack.
    std::string data(pack.Find(name)->size + 8, '\0');
    data.resize(pack.Read(data.data(), 1, data.size(), h));
    EXPECT_EQ(pack.Eof(h), 1);
    EXPECT_EQ(pack.Close(h), 0);
    return data;
  }
};

// --- Format ----------------------------------------------------------------

TEST_F(PackTest, OneFilePackIsTheDocumentedTwentyFiveBytes) {
  const Bytes plain = {1, 0, 0, 0,  1, 0, 0, 0, 'x', 0, 22, 0, 0, 0, 3, 0, 0, 0,
                       0, 0, 0, 0, 'a', 'b', 'c'};
  ASSERT_TRUE(Pack({{"x", "abc"}}, "plain.pak"));
  EXPECT_EQ(ToBytes(ReadFile("plain.pak")), plain);

  // The scrambled pack differs only in the flag byte and the three data bytes; the count, name,
  // offset and size stay the same.
  Bytes scrambled = plain;
  scrambled[18] = 1;  // flags
  scrambled[22] = 0x9E;
  scrambled[23] = 0x9D;
  scrambled[24] = 0x9C;
  ASSERT_TRUE(Pack({{"x", "abc"}}, "scrambled.pak", true));
  EXPECT_EQ(ToBytes(ReadFile("scrambled.pak")), scrambled);

  // Both packs must read back as "abc", so the scrambling is invisible through a handle.
  for (const char* file : {"plain.pak", "scrambled.pak"}) {
    CPackFile pack;
    ASSERT_TRUE(pack.Open(file));
    EXPECT_EQ(ReadAll(pack, "x"), "abc") << file;
  }
}

TEST_F(PackTest, ZeroFilePackIsFourZeroBytesAndHasNoEntries) {
  CPackFileList list;
  // A list with no files still writes a pack: nothing but its zero count.
  ASSERT_TRUE(list.WritePack("empty.pak", false, nullptr, false));
  EXPECT_EQ(ToBytes(ReadFile("empty.pak")), (Bytes{0, 0, 0, 0}));

  CPackFile pack;
  ASSERT_TRUE(pack.Open("empty.pak"));
  EXPECT_EQ(pack.EntryCount(), 0u);
  EXPECT_EQ(pack.OpenEntry("x", "rb"), nullptr);
  // An empty name matches nothing, even in a pack with no entries to compare against.
  EXPECT_EQ(pack.OpenEntry("", "rb"), nullptr);
}

TEST_F(PackTest, DirectorySortsLikeStricmpAndKeepsBackslashes) {
  ASSERT_TRUE(Pack({{"b.txt", "bee"}, {"A.txt", "ay"}, {"c.txt", "sea"}, {"_x", "under"},
                    {"magic\\x", "spell"}},
                   "sorted.pak"));
  // Case-folded order puts "_x" first: folding to lower case compares '_' (0x5F) with 'a' (0x61),
  // while comparing upper case would put 'A' (0x41) before '_'.
  const Bytes expected = EncodePack({{"_x", "under"},
                                     {"A.txt", "ay"},
                                     {"b.txt", "bee"},
                                     {"c.txt", "sea"},
                                     {"magic\\x", "spell"}});
  EXPECT_EQ(ToBytes(ReadFile("sorted.pak")), expected);

  CPackFile pack;
  ASSERT_TRUE(pack.Open("sorted.pak"));
  // Lookups fold case, so "B.TXT" finds the stored "b.txt".
  EXPECT_EQ(ReadAll(pack, "B.TXT"), "bee");
  EXPECT_EQ(ReadAll(pack, "MAGIC\\X"), "spell");
  EXPECT_EQ(pack.Find("magic/x"), nullptr);  // names are matched as stored
}

TEST(ComparePackNamesTest, FoldsAsciiOnlyAndComparesBytesUnsigned) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},     {"A.txt", "b.txt", -1}, {"_x", "a", -1},   {"_", "Z", -1},
      {"\\", "a", -1},       {"[", "a", -1},         {"ab", "abc", -1}, {"", "", 0},
      {"\xE9", "z", 1},      {"\xC9", "\xE9", -1},   {"a\x80", "A", 1}, {"magic\\x", "MAGIC\\X", 0},
  };
  // Each case is checked both ways round, so the comparison must also be antisymmetric.
  for (const Case& c : cases) {
    const int r = ComparePackNames(c.a, c.b);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    const int back = ComparePackNames(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

// "b.txt" and "B.txt" compare equal, so their relative order is left to the sort, and the test
// requires the list order to survive; "a" sorts first at index 0.
TEST_F(PackTest, NamesEqualButForCaseKeepListOrderAndFindTheFirst) {
  ASSERT_TRUE(Pack({{"b.txt", "lower"}, {"B.txt", "upper"}, {"a", "a"}}, "dup.pak"));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("dup.pak"));
  ASSERT_EQ(pack.EntryCount(), 3u);
  EXPECT_EQ(pack.Entry(1).name, "b.txt");
  EXPECT_EQ(pack.Entry(2).name, "B.txt");
  // "B.TXT" matches both entries, and lookup returns the first, which holds "lower".
  EXPECT_EQ(ReadAll(pack, "B.TXT"), "lower");
}

TEST_F(PackTest, EmptySourceKeepsPlainFlagsAndTakesNoDataBytes) {
  // Scrambling is asked for, yet the empty entry must carry flags 0 and add no bytes to the data
  // area.
  ASSERT_TRUE(Pack({{"a", "12"}, {"empty", ""}, {"z", "3"}}, "e.pak", true));
  EXPECT_EQ(ToBytes(ReadFile("e.pak")),
            EncodePack({{"a", "12", 1}, {"empty", "", 0}, {"z", "3", 1}}));
}

TEST_F(PackTest, PrefixGoesInFrontOfEveryStoredName) {
  CPackFileList list;
  WriteFile("b", "B");
  WriteFile("a", "A");
  ASSERT_TRUE(list.AddFile("b"));
  ASSERT_TRUE(list.AddFile("a"));
  // Both stored names share the prefix, so sorting puts "data\\a" before "data\\b" just as the
  // bare names would be ordered.
  ASSERT_TRUE(list.WritePack("p.pak", false, "data\\", false));
  EXPECT_EQ(ToBytes(ReadFile("p.pak")), EncodePack({{"data\\a", "A"}, {"data\\b", "B"}}));
  EXPECT_EQ(list.Entry(0).name, "a");  // the list keeps the bare paths
}

TEST_F(PackTest, BackslashesBecomeSlashesOnlyWhenAFileIsOpened) {
  WriteFile("sub/deeper/f.txt", "inside");
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("sub\\deeper\\f.txt"));
  // Both the source and the output are named with backslashes, yet must reach the host files
  // created with slashes.
  ASSERT_TRUE(list.WritePack("sub\\out.pak", false, nullptr, false));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("sub\\out.pak"));
  ASSERT_EQ(pack.EntryCount(), 1u);
  // The stored name keeps the backslashes exactly as given to AddFile.
  EXPECT_EQ(pack.Entry(0).name, "sub\\deeper\\f.txt");
  EXPECT_EQ(ReadAll(pack, "sub\\deeper\\f.txt"), "inside");
}

// Sizes that put entries across the writer's blocks and the page after the
// directory: empty files, single bytes, page-sized and larger files.
std::vector<RawEntry> ManyEntries(size_t count, uint32_t flags) {
  std::vector<RawEntry> entries;
  // A fixed seed makes every call with the same count produce the same names and bytes, which lets
  // the large-pack test rebuild its expected entries after the sources were written.
  uint32_t seed = 7;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    // Names spread over seven folders, d0 to d6, with a four-digit index, so sorting interleaves
    // the folders.
    std::snprintf(name, sizeof name, "d%zu\\f%04zu.dat", i % 7, i);
    static constexpr size_t kSizes[] = {0, 1, 3, 4095, 4096, 4097, 65536, 300000};
    // Every fiftieth entry takes the next boundary size: i = 0 gives 0, i = 50 gives 1, i = 350
    // gives 300000, and i = 400 starts again at 0; the others get sizes below 700.
    const size_t size = i % 50 == 0 ? kSizes[(i / 50) % 8] : (i * 2654435761u) % 700;
    std::string data(size, '\0');
    for (char& c : data) {
      seed = seed * 1103515245u + 12345u;
      // The top byte of the generator state becomes the data byte.
      c = static_cast<char>(seed >> 24);
    }
    // Empty entries get flags 0 whatever is asked, matching the writer's rule for empty sources.
    entries.push_back({name, std::move(data), size ? flags : 0});
  }
  return entries;
}

TEST_F(PackTest, LargePacksMatchTheLayoutByteForByte) {
  // Two thousand entries, with and without a prefix long enough that the
  // directory alone spans several of the writer's blocks.
  const std::vector<RawEntry> sources = ManyEntries(2000, 0);
  CPackFileList list;
  for (const RawEntry& e : sources) {
    WriteFile(PackPathToHost(e.name.c_str()), e.data);
    ASSERT_TRUE(list.AddFile(e.name.c_str()));
  }
  // The same list is written four times over one output: with and without the prefix, each
  // scrambled and plain.
  for (const std::string& prefix : {std::string(), std::string(300, 'p')}) {
    for (bool scramble : {false, true}) {
      ASSERT_TRUE(list.WritePack("many.pak", false, prefix.c_str(), scramble));
      // Regenerated rather than reused, so each expectation carries the flags of this write.
      std::vector<RawEntry> entries = ManyEntries(2000, scramble ? PackFlagScrambled : 0);
      // Names are all distinct, so the sort needs no stability to reproduce the writer's order.
      std::sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) {
        return ComparePackNames(a.name.c_str(), b.name.c_str()) < 0;
      });
      // The prefix is added after sorting; all names share it, so the order is unchanged.
      for (RawEntry& e : entries) e.name = prefix + e.name;
      // EXPECT_TRUE on == keeps a failure from printing the whole multi-megabyte pack.
      EXPECT_TRUE(ToBytes(ReadFile("many.pak")) == EncodePack(entries))
          << "prefix " << prefix.size() << " scramble " << scramble;
    }
  }
}

// --- Writer faults ------------------------------------------------------------

TEST_F(PackTest, SecondWriteWithoutScrambleStoresPlainBytes) {
  WriteFile("x", "abc");
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("x"));
  // The first write scrambles; the second must not inherit that setting.
  ASSERT_TRUE(list.WritePack("1.pak", false, nullptr, true));
  ASSERT_TRUE(list.WritePack("2.pak", false, nullptr, false));
  EXPECT_EQ(ToBytes(ReadFile("2.pak")), EncodePack({{"x", "abc", 0}}));
  // The list's own entry flags follow the latest write, not the earlier scrambled one.
  EXPECT_EQ(list.Entry(0).flags, 0u);
}

TEST_F(PackTest, SourceThatChangedSizeSinceAddFileFailsTheWrite) {
  // Larger, smaller and empty replacements all fail: the size seen by AddFile must still hold at
  // write time.
  for (const std::string now : {"abcd", "ab", ""}) {
    WriteFile("x", "abc");
    CPackFileList list;
    ASSERT_TRUE(list.AddFile("x"));
    WriteFile("x", now);
    EXPECT_FALSE(list.WritePack("out.pak", false, nullptr, false)) << "now " << now.size();
  }
}

TEST_F(PackTest, SourceThatVanishedFailsTheWriteAndLeavesNoPartialPack) {
  WriteFile("a", "abc");
  WriteFile("b", "de");
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("b"));
  ASSERT_TRUE(list.AddFile("a"));
  // The source disappears after AddFile, so the failure arises while writing.
  fs::remove("b");
  EXPECT_FALSE(list.WritePack("out.pak", false, nullptr, true));
  // Only "a" is left: neither the output nor any intermediate file survives the failure.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"a"}));
}

// A pack that exists stays whole, byte for byte, when a compile over it fails
// anywhere on the way: a full disk at any point, a source found unreadable
// late, or every byte written and then the sync, the close or the rename
// failing. No new file is left beside it.
TEST_F(PackTest, ACompileThatFailsKeepsTheOldPackWhole) {
  const std::string big(300000, 'b');  // past one 256 KiB block of the writer
  // The pack every failing case must leave untouched.
  ASSERT_TRUE(Pack({{"old.txt", "the old pack"}}, "out.pak"));
  const std::string before = ReadFile("out.pak");
  WriteFile("a.txt", "alpha");
  WriteFile("big.bin", big);
  WriteFile("late.txt", "late");
  const struct {
    const char* what;
    PackFileFaults faults;
    bool removeLate;
  } cases[] = {
      {"no room at all", {.writeBudget = 0}, false},
      {"disk full in the first block", {.writeBudget = 100}, false},
      {"disk full after the first block", {.writeBudget = 256 * 1024 + 10}, false},
      {"disk full for the directory written again", {.writeBudget = 300000 + 200}, false},
      {"source gone when its turn comes", {}, true},
      {"sync fails", {.failSync = true}, false},
      {"close fails", {.failClose = true}, false},
      {"rename fails", {.failRename = true}, false},
  };
  // Each case builds a fresh list from the same three sources, so one case's failure cannot leak
  // into the next.
  for (const auto& c : cases) {
    CPackFileList list;
    for (const char* name : {"a.txt", "big.bin", "late.txt"}) ASSERT_TRUE(list.AddFile(name)) << c.what;
    // Removed after AddFile, so the source is missing only when its turn to be copied comes.
    if (c.removeLate) fs::remove("late.txt");
    {
      // The inner block ends the faults before the checks and before the next case; the final
      // compile therefore runs with none.
      ScopedPackFileFaults scoped(c.faults);
      EXPECT_FALSE(list.WritePack("out.pak", false, nullptr, false)) << c.what;
    }
    // Restored so the next case and the final compile find all three sources.
    if (c.removeLate) WriteFile("late.txt", "late");
    EXPECT_EQ(ReadFile("out.pak"), before) << c.what;
    // Exactly the three sources, the old pack's source and the pack: no leftover file beside it.
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"a.txt", "big.bin", "late.txt", "old.txt", "out.pak"}))
        << c.what;
  }
  // With nothing in the way the same compile replaces it.
  CPackFileList list;
  for (const char* name : {"a.txt", "big.bin", "late.txt"}) ASSERT_TRUE(list.AddFile(name));
  ASSERT_TRUE(list.WritePack("out.pak", false, nullptr, false));
  // With all faults gone, the pack holds the three sources in sorted order.
  EXPECT_EQ(ToBytes(ReadFile("out.pak")),
            EncodePack({{"a.txt", "alpha", 0}, {"big.bin", big, 0}, {"late.txt", "late", 0}}));
}

// Only a missing file or a regular one is replaced: a compile over a folder,
// a pipe or a device fails and leaves it as it was.
TEST_F(PackTest, ACompileOverSomethingThatIsNotAFileFails) {
  WriteFile("x", "x");
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("x"));
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  for (const char* target : {"folder", "pipe", "/dev/null"}) {
    // Each target is rejected, whether a folder, a pipe with no reader, or a device outside the
    // test's folder.
    EXPECT_FALSE(list.WritePack(target, false, nullptr, false)) << target;
  }
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_TRUE(fs::is_fifo("pipe"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // The listing shows nothing was created next to the refused targets.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"folder", "pipe", "x"}));
}

TEST_F(PackTest, AddFileTakesRegularFilesOnly) {
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  WriteFile("file", "f");
  CPackFileList list;
  EXPECT_FALSE(list.AddFile("folder"));
  EXPECT_FALSE(list.AddFile("pipe"));  // refused, not waited on
  EXPECT_FALSE(list.AddFile("missing"));
  // An empty path is refused like a missing one.
  EXPECT_FALSE(list.AddFile(""));
  EXPECT_TRUE(list.AddFile("file"));
  // Only the accepted file was counted; the refusals left the list unchanged.
  EXPECT_EQ(list.EntryCount(), 1u);
}

TEST_F(PackTest, OverlongStoredNameIsRefusedBeforeTheOutputIsCreated) {
  WriteFile("x.txt", "1");
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("x.txt"));
  // 4091 prefix characters plus the five of "x.txt" make 4096, one more than the buffer leaves
  // room for beside its NUL.
  EXPECT_FALSE(list.WritePack("long.pak", false, std::string(4091, 'p').c_str(), false));
  // The refusal comes before the output is created, so no empty pack is left behind.
  EXPECT_FALSE(fs::exists("long.pak"));
  // 4090 + 5 = 4095 characters still fit the 4096-byte buffer with its NUL.
  const std::string prefix(4090, 'p');
  ASSERT_TRUE(list.WritePack("fits.pak", false, prefix.c_str(), false));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("fits.pak"));
  EXPECT_EQ(ReadAll(pack, (prefix + "x.txt").c_str()), "1");
}

TEST_F(PackTest, PackPastFourGibibytesIsRefused) {
  // Sparse files: no disk space is used and nothing is read.
  auto sparse = [](const char* name, off_t size) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate extends a file with a hole, so these sizes cost no disk space.
    const bool ok = fd >= 0 && ftruncate(fd, size) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  };
  // Each big file is 2 GiB; "huge" is 4 GiB plus one byte.
  if (!sparse("big1", off_t(2) << 30) || !sparse("big2", off_t(2) << 30) ||
      !sparse("huge", (off_t(4) << 30) + 1)) {
    GTEST_SKIP() << "no sparse files here";
  }
  CPackFileList list;
  EXPECT_FALSE(list.AddFile("huge"));  // larger than an entry can be
  ASSERT_TRUE(list.AddFile("big1"));
  ASSERT_TRUE(list.AddFile("big2"));
  // The two accepted files hold 2 GiB + 2 GiB = 4294967296 data bytes, one more than the largest
  // 32-bit value, before the count and directory are even added.
  EXPECT_FALSE(list.WritePack("big.pak", false, nullptr, false));
  EXPECT_FALSE(fs::exists("big.pak"));
}

TEST_F(PackTest, OutputThatCannotBeWrittenFails) {
  WriteFile("x", std::string(100000, 'x'));
  CPackFileList list;
  ASSERT_TRUE(list.AddFile("x"));
  // The output's folder does not exist, so the pack cannot be created.
  EXPECT_FALSE(list.WritePack("no/such/folder/out.pak", false, nullptr, false));
  // A pipe or a device is never written as a pack.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // Holding the pipe open for reading means a write-side open of it would not block waiting for a
  // reader, so the refusal must come from the writer's own check and the test cannot hang.
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  WriteFile("small", "s");
  CPackFileList small;
  ASSERT_TRUE(small.AddFile("small"));
  EXPECT_FALSE(small.WritePack("pipe", false, nullptr, false));
  ::close(reader);
  // /dev/full accepts an open but fails every write with no space; the 100000-byte list makes sure
  // a write is attempted. Not every system has it.
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(list.WritePack("/dev/full", false, nullptr, false));
  }
  // The pack cannot be created, or its last bytes do not reach the disk when
  // it is closed.
  for (const PackFileFaults& faults : {PackFileFaults{.failCreate = true}, PackFileFaults{.failClose = true}}) {
    ScopedPackFileFaults scoped(faults);
    EXPECT_FALSE(small.WritePack("faulty.pak", false, nullptr, false));
  }
  // With the faults gone the same list writes successfully, so the failures came from the faults
  // rather than from the list's state.
  EXPECT_TRUE(small.WritePack("faulty.pak", false, nullptr, false));
}

// --- Reader ---------------------------------------------------------------------

TEST_F(PackTest, ModesAreRbAndRtInAnyCaseAndReadTheSameBytes) {
  // The entries hold carriage returns, so a text mode that translated line ends would change the
  // bytes read.
  ASSERT_TRUE(Pack({{"b.txt", "one\r\ntwo\n"}, {"s", "x\r\ny"}}, "m.pak"));
  ASSERT_TRUE(Pack({{"s", "x\r\ny"}}, "ms.pak", true));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("m.pak"));
  // Mode letters are matched in any case, and "rt" returns exactly the bytes "rb" does.
  for (const char* mode : {"rb", "RB", "rt", "Rt"}) EXPECT_EQ(ReadAll(pack, "B.TXT", mode), "one\r\ntwo\n") << mode;
  // Only the two-letter read modes are taken: a bare "r", write modes, "+" and trailing letters
  // are all refused.
  for (const char* mode : {"r", "wb", "rb+", "", "rtx"}) EXPECT_EQ(pack.OpenEntry("b.txt", mode), nullptr) << mode;
  EXPECT_EQ(pack.OpenEntry("b.txt", nullptr), nullptr);
  EXPECT_EQ(pack.OpenEntry(nullptr, "rb"), nullptr);
  EXPECT_EQ(pack.OpenEntry("nothing", "rb"), nullptr);

  CPackFile scrambled;
  ASSERT_TRUE(scrambled.Open("ms.pak"));
  // Text mode on a scrambled entry returns the plain bytes as well.
  EXPECT_EQ(ReadAll(scrambled, "s", "rt"), "x\r\ny");
}

TEST_F(PackTest, SeekClampsAndCountsBackFromTheEnd) {
  // A 100-byte entry, so positions run from 0 to 100 and 100 is the end.
  ASSERT_TRUE(Pack({{"e", std::string(100, 'e')}}, "s.pak"));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("s.pak"));
  CPackHandle* h = pack.OpenEntry("e", "rb");
  ASSERT_NE(h, nullptr);
  struct Case {
    long start, offset;
    int whence, result;
    long position;
  } cases[] = {
      {0, 10, SEEK_END, 0, 90},   {50, -5, SEEK_SET, 1, 0},   {50, 0, 7, 1, 50},
      {50, 20, SEEK_CUR, 0, 70},  {50, -60, SEEK_CUR, 1, 0},  {50, 51, SEEK_CUR, 1, 100},
      {50, 100, SEEK_SET, 0, 100}, {50, 101, SEEK_SET, 1, 100}, {50, -1, SEEK_END, 1, 100},
      {50, 0, SEEK_END, 0, 100},  {50, LONG_MIN, SEEK_END, 1, 100}, {50, LONG_MAX, SEEK_CUR, 1, 100},
      {50, LONG_MIN, SEEK_CUR, 1, 0},
  };
  for (const Case& c : cases) {
    // Every case starts from a known position, so one case's result cannot feed the next.
    ASSERT_EQ(pack.Seek(h, c.start, SEEK_SET), 0);
    EXPECT_EQ(pack.Seek(h, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(pack.Tell(h), c.position) << c.offset << " " << c.whence;
    // Eof depends on the position alone, so a seek to the end sets it as reading there would.
    EXPECT_EQ(pack.Eof(h), c.position == 100 ? 1 : 0);
  }
}

TEST_F(PackTest, HandlesOnDifferentEntriesReadInTurns) {
  ASSERT_TRUE(Pack({{"a", "AAAAAAAA"}, {"b", "bbbbbbbb"}}, "t.pak", true));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("t.pak"));
  CPackHandle* a = pack.OpenEntry("a", "rb");
  CPackHandle* b = pack.OpenEntry("b", "rb");
  // Each handle keeps its own position, so alternating reads must not disturb each other.
  ASSERT_TRUE(a && b);
  std::string got;
  char buf[3] = {};
  for (int i = 0; i < 4; ++i) {
    // Item size 2, count 1: the return counts items, so it is 1 for two bytes.
    ASSERT_EQ(pack.Read(buf, 2, 1, a), 1u);
    got.append(buf, 2);
    ASSERT_EQ(pack.Read(buf, 1, 2, b), 2u);
    got.append(buf, 2);
  }
  EXPECT_EQ(got, "AAbbAAbbAAbbAAbb");
  EXPECT_EQ(pack.Eof(a), 1);
  EXPECT_EQ(pack.Eof(b), 1);
}

TEST_F(PackTest, ReadAndGetsStopAtTheEntryEnd) {
  for (bool scramble : {false, true}) {
    ASSERT_TRUE(Pack({{"a", "tail"}, {"b", "NEXT\n"}}, "r.pak", scramble));
    CPackFile pack;
    ASSERT_TRUE(pack.Open("r.pak"));
    CPackHandle* h = pack.OpenEntry("a", "rb");
    char buf[32];
    // Asking for 32 bytes yields the entry's 4; the next entry's "NEXT" is never reached.
    EXPECT_EQ(pack.Read(buf, 1, sizeof buf, h), 4u);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(pack.Read(buf, 1, 1, h), 0u);

    // Whole items only: 4 bytes hold one 3-byte item and leave one byte.
    ASSERT_EQ(pack.Seek(h, 0, SEEK_SET), 0);
    EXPECT_EQ(pack.Read(buf, 3, 5, h), 1u);
    // The leftover byte of the partial item is not consumed: the position stays at 3, so the next
    // read gets 'l'.
    EXPECT_EQ(pack.Tell(h), 3);
    EXPECT_EQ(pack.Read(buf, 1, 5, h), 1u);
    EXPECT_EQ(buf[0], 'l');

    ASSERT_EQ(pack.Seek(h, 0, SEEK_SET), 0);
    // The entry has no line feed, so Gets stops at the entry's end with "tail" rather than running
    // into the next entry.
    ASSERT_NE(pack.Gets(buf, sizeof buf, h), nullptr);
    EXPECT_STREQ(buf, "tail") << "scramble " << scramble;
    EXPECT_EQ(pack.Eof(h), 1);
    // At the end Gets returns null, as fgets does at end of file.
    EXPECT_EQ(pack.Gets(buf, sizeof buf, h), nullptr);
  }
}

TEST_F(PackTest, ReadsOfEverySizeMixedWithGetsFollowTheEntry) {
  // Small reads go through the stream's buffer, large ones straight into the
  // caller's memory: mixed in any order they must deliver the entry in order.
  std::string data;
  // Lines where i is a multiple of 9 get no line feed and join the next, so line lengths vary.
  for (int i = 0; data.size() < 200000; ++i) data += "line " + std::to_string(i) + (i % 9 ? "\n" : "");
  for (bool scramble : {false, true}) {
    ASSERT_TRUE(Pack({{"before", "0123456789"}, {"big", data}, {"z", "after"}}, "big.pak", scramble));
    CPackFile pack;
    ASSERT_TRUE(pack.Open("big.pak"));
    CPackHandle* h = pack.OpenEntry("big", "rb");
    CPackHandle* other = pack.OpenEntry("before", "rb");
    std::string got;
    std::vector<char> buf(70000);
    // Chunks sit on either side of 512 and match 4096, 65536 and the whole 70000-byte buffer,
    // mixing the buffered and direct paths in every order.
    static constexpr size_t kChunks[] = {1, 511, 512, 3, 4096, 65536, 7, 513, 70000, 100};
    for (size_t i = 0; !pack.Eof(h); ++i) {
      // Guards against a loop that never reaches Eof.
      ASSERT_LT(i, 10000u);
      const size_t before = got.size();
      // Every fifth step reads up to 199 bytes as a line instead.
      if (i % 5 == 4) {
        ASSERT_NE(pack.Gets(buf.data(), 200, h), nullptr);
        got += buf.data();
        // A complemented line comes without its line feed.
        if (scramble && size_t(pack.Tell(h)) == got.size() + 1) got += '\n';
      } else {
        got.append(buf.data(), pack.Read(buf.data(), 1, kChunks[i % 10], h));
      }
      // Tell must always equal the bytes delivered, so no step skips or repeats data.
      ASSERT_EQ(pack.Tell(h), long(got.size()));
      ASSERT_EQ(got.substr(before), data.substr(before, got.size() - before)) << "step " << i;
      char c;
      // The "before" entry is 10 bytes, so after ten steps these reads return 0.
      ASSERT_EQ(pack.Read(&c, 1, 1, other), pack.Eof(other) ? 0u : 1u);  // moves the shared stream
    }
    EXPECT_TRUE(got == data) << "scramble " << scramble;

    // Whole items only on the direct path too.
    ASSERT_EQ(pack.Seek(h, 10, SEEK_END), 0);
    EXPECT_EQ(pack.Read(buf.data(), 1000, 3, h), 0u);
    // 2010 bytes remain: two whole items (2000 bytes) are read and the last 10 stay unread, as
    // Tell then shows.
    ASSERT_EQ(pack.Seek(h, 2010, SEEK_END), 0);
    EXPECT_EQ(pack.Read(buf.data(), 1000, 3, h), 2u);
    EXPECT_EQ(std::string(buf.data(), 2000), data.substr(data.size() - 2010, 2000));
    EXPECT_EQ(pack.Tell(h), long(data.size() - 10));
  }
}

TEST_F(PackTest, GetsKeepsLineFeedsOfPlainEntriesAndDropsThoseOfComplementedOnes) {
  const std::string text = "first\n\nthird line\nlast";
  for (bool scramble : {false, true}) {
    ASSERT_TRUE(Pack({{"t", text}}, "g.pak", scramble));
    CPackFile pack;
    ASSERT_TRUE(pack.Open("g.pak"));
    CPackHandle* h = pack.OpenEntry("t", "rt");
    std::vector<std::string> lines;
    char buf[64];
    while (!pack.Eof(h)) {
      ASSERT_NE(pack.Gets(buf, sizeof buf, h), nullptr);  // an empty line is a line
      lines.push_back(buf);
    }
    const std::vector<std::string> expected =
        scramble ? std::vector<std::string>{"first", "", "third line", "last"}
                 : std::vector<std::string>{"first\n", "\n", "third line\n", "last"};
    EXPECT_EQ(lines, expected) << "scramble " << scramble;
    // The position counts the dropped line feeds too, so it ends at the full text size either way.
    EXPECT_EQ(pack.Tell(h), long(text.size()));

    // A short buffer takes length - 1 bytes; the rest of the line comes next.
    ASSERT_EQ(pack.Seek(h, 0, SEEK_SET), 0);
    // A 4-byte buffer takes 3 bytes plus its NUL.
    ASSERT_NE(pack.Gets(buf, 4, h), nullptr);
    EXPECT_STREQ(buf, "fir");
    EXPECT_EQ(pack.Tell(h), 3);
    ASSERT_NE(pack.Gets(buf, sizeof buf, h), nullptr);
    EXPECT_STREQ(buf, scramble ? "st" : "st\n");

    // No room for a byte: nothing is read, and the call does not pretend to.
    EXPECT_EQ(pack.Gets(buf, 1, h), nullptr);
    EXPECT_EQ(pack.Gets(buf, 0, h), nullptr);
    EXPECT_EQ(pack.Tell(h), 6);  // "first\n" either way
  }
}

TEST_F(PackTest, NoHandleAndClosedHandlesFailCleanly) {
  ASSERT_TRUE(Pack({{"a", "abc"}}, "h.pak"));
  CPackFile pack, other;
  ASSERT_TRUE(pack.Open("h.pak"));
  ASSERT_TRUE(other.Open("h.pak"));
  char buf[8] = "zz";
  // A null handle gets each call's failure value: 1 from Seek and Close, 0 from Read, Eof and
  // Tell, null from Gets.
  EXPECT_EQ(pack.Seek(nullptr, 0, SEEK_SET), 1);
  EXPECT_EQ(pack.Read(buf, 1, 1, nullptr), 0u);
  EXPECT_EQ(pack.Eof(nullptr), 0);
  EXPECT_EQ(pack.Tell(nullptr), 0);
  EXPECT_EQ(pack.Gets(buf, sizeof buf, nullptr), nullptr);
  EXPECT_EQ(pack.Close(nullptr), 1);

  // A handle from another pack object is refused here, even though it names the same file and
  // entry.
  CPackHandle* foreign = other.OpenEntry("a", "rb");
  EXPECT_EQ(pack.Read(buf, 1, 1, foreign), 0u);
  EXPECT_EQ(pack.Close(foreign), 1);

  CPackHandle* h = pack.OpenEntry("a", "rb");
  ASSERT_EQ(pack.Seek(h, 1, SEEK_SET), 0);
  EXPECT_EQ(pack.Close(h), 0);
  // Closing twice fails the second time.
  EXPECT_EQ(pack.Close(h), 1);

  CPackHandle* stale = pack.OpenEntry("a", "rb");
  ASSERT_EQ(pack.Seek(stale, 1, SEEK_SET), 0);
  pack.Close();  // closes the handle with the pack
  // After the pack's Close the old handle gets failure values; Tell gives 0, not the position 1 it
  // had.
  EXPECT_EQ(pack.Read(buf, 1, 1, stale), 0u);
  EXPECT_EQ(pack.Gets(buf, sizeof buf, stale), nullptr);
  EXPECT_EQ(pack.Tell(stale), 0);
  EXPECT_EQ(pack.Eof(stale), 0);
  EXPECT_EQ(pack.Seek(stale, 0, SEEK_SET), 1);
  EXPECT_EQ(pack.Close(stale), 1);

  ASSERT_TRUE(pack.Open("h.pak"));  // reopening closes handles too
  CPackHandle* again = pack.OpenEntry("a", "rb");
  // The second Open invalidates the handle taken after the first.
  ASSERT_TRUE(pack.Open("h.pak"));
  EXPECT_EQ(pack.Close(again), 1);
}

TEST_F(PackTest, ManyHandlesGrowTheSlotsAndFreedSlotsAreReused) {
  auto name = [](const char* stem, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d", stem, i);
    return std::string(buf);
  };
  std::vector<std::pair<std::string, std::string>> files;
  // Forty entries holding "data0" to "data39".
  for (int i = 0; i < 40; ++i) files.push_back({name("f", i), name("data", i)});
  ASSERT_TRUE(Pack(files, "many.pak"));
  CPackFile pack;
  ASSERT_TRUE(pack.Open("many.pak"));
  std::vector<CPackHandle*> handles;
  for (int i = 0; i < 40; ++i) handles.push_back(pack.OpenEntry(name("f", i).c_str(), "rb"));
  // Closes every third handle, fourteen in all (0, 3, ..., 39), freeing their slots.
  for (int i = 0; i < 40; i += 3) ASSERT_EQ(pack.Close(handles[i]), 0);
  // Reopened through upper-case names, which fold to the same entries.
  for (int i = 0; i < 40; i += 3) handles[i] = pack.OpenEntry(name("F", i).c_str(), "rb");
  for (int i = 0; i < 40; ++i) {
    char buf[16] = {};
    // The 16-byte buffer exceeds each entry, so the count read is the entry's full length.
    const size_t n = pack.Read(buf, 1, sizeof buf, handles[i]);
    EXPECT_EQ(std::string(buf, n), name("data", i));
  }
}

// --- Damaged packs ------------------------------------------------------------

TEST_F(PackTest, DamagedPacksFailToOpenCleanly) {
  const Bytes good = EncodePack({{"ab", "xyz"}, {"cd", "12"}});  // records at 4 and 23
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    // Writes v little-endian over the four bytes at "at".
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return b;
  };
  // Keeps only the first n bytes, to model a truncated file.
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  Bytes noNul = good;
  noNul[10] = '!';  // where the first name's NUL belongs
  Bytes innerNul = good;
  // Zeroes the first name byte at offset 8, so a NUL falls inside the stated name length.
  innerNul[8] = 0;
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"short count", {1, 0}},
      {"count with no records", cut(4)},
      {"count larger than the file can hold", with(0, 0xFFFFFFFF)},
      {"one record too many", with(0, 3)},
      {"name length past the end", with(4, 1000)},
      {"huge name length", with(4, 0xFFFFFFFF)},
      {"name without its NUL", noNul},
      {"NUL inside the name", innerNul},
      {"record cut short", cut(40)},
      {"entry data past the end", with(15, 40)},
      {"entry offset past the end", with(11, 1000)},
      {"offset plus size wrapping past 4 GiB", [&] {
         Bytes b = with(11, 0xFFFFFFF0);  // offset
         b[15] = 0x20;                    // size: the sum wraps to 0x10 in 32 bits
         return b;
       }()},
      {"data cut short", cut(good.size() - 1)},
  };
  // Every damaged file must fail to open and leave no entries behind, so nothing partial stays
  // findable.
  for (const auto& c : cases) {
    WriteFile("bad.pak", c.bytes);
    CPackFile pack;
    EXPECT_FALSE(pack.Open("bad.pak")) << c.what;
    EXPECT_EQ(pack.EntryCount(), 0u) << c.what;
    EXPECT_EQ(pack.OpenEntry("ab", "rb"), nullptr) << c.what;
  }
  WriteFile("good.pak", good);
  CPackFile pack;
  ASSERT_TRUE(pack.Open("good.pak"));
  // The good bytes open and read back, so the failures come from each case's damage.
  EXPECT_EQ(ReadAll(pack, "cd"), "12");
  EXPECT_FALSE(pack.Open("bad.pak"));  // a failed open leaves the pack closed
  EXPECT_EQ(pack.EntryCount(), 0u);
}

TEST_F(PackTest, OpenRefusesFoldersPipesAndMissingFiles) {
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  CPackFile pack;
  EXPECT_FALSE(pack.Open("folder"));
  // Without a writer on the pipe, an open that waited for one would hang, so the refusal must come
  // without blocking.
  EXPECT_FALSE(pack.Open("pipe"));
  EXPECT_FALSE(pack.Open("missing.pak"));
  // A null path is refused rather than opened.
  EXPECT_FALSE(pack.Open(nullptr));
}

}  // namespace
