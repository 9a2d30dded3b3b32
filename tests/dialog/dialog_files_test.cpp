// Reading "dialogs.tav" and "dialogtxt.dat": every field, the text coding and
// limits, and damaged files that must load as far as they are whole.
#include <gtest/gtest.h>

#include <climits>

#include "dialog_test_support.h"

namespace dialogtest {
namespace {

using tav::CDialogNode;

// Fills the fields with unusual values. These include a sound name padded with zero bytes, a
// stored priority 0, an unknown action type 9, and flags stored as 2. The test then shows that a
// flag reads true only when 1 is stored.
std::vector<DialogRecord> FixtureDialogs() {
  NodeRecord first;
  first.id = 100;
  first.textIndex = 2;
  first.active = 1;
  // The explicit length keeps the four zero bytes, so the file stores an 8-byte sound name.
  first.sound = std::string("step\0\0\0\0", 8);
  first.reserved1 = 11;
  first.reserved2 = -12;
  first.requireTrue = {1};
  first.requireFalse = {2, 3};
  first.setTrue = {4};
  first.setFalse = {5, 6};
  first.clearsQuestions = 1;
  first.once = 2;
  first.priority = 0;
  first.order = -3;
  first.enabled = 1;
  first.actions = {{2, 101}, {3, 200}, {9, 100}};

  NodeRecord second;
  second.id = 101;
  second.textIndex = 0;
  second.active = 2;
  second.sound = "";
  second.clearsQuestions = 2;
  second.once = 1;
  second.priority = 5;
  second.order = 7;
  second.enabled = 2;

  NodeRecord other;
  other.id = 200;
  other.textIndex = 1;
  other.active = 1;
  other.sound = "hello";
  // Dialog 10 holds nodes 100 and 101, and dialog 20 holds node 200.
  return {{10, {first, second}}, {20, {other}}};
}

TEST(DialogFiles, FixtureLoadsEveryFieldAsStored) {
  TempDir dir;
  auto engine = LoadEngine(dir, FixtureDialogs(), {u"zero", u"one", u"two"});

  // The nodes of both dialogs share one table, keyed by node id.
  ASSERT_EQ(engine->Nodes().size(), 3u);
  const CDialogNode* n = engine->FindNode(100);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->id, 100);
  EXPECT_EQ(n->textIndex, 2);
  EXPECT_FALSE(n->said);
  EXPECT_TRUE(n->active);
  EXPECT_EQ(n->soundName, "step");  // trailing zero bytes end the name
  EXPECT_EQ(n->reserved[0], 11);
  EXPECT_EQ(n->reserved[1], -12);
  EXPECT_EQ(n->requireTrue, (std::vector<int32_t>{1}));
  EXPECT_EQ(n->requireFalse, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(n->setTrue, (std::vector<int32_t>{4}));
  EXPECT_EQ(n->setFalse, (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(n->clearsQuestions);
  EXPECT_FALSE(n->once);  // 2 is not 1
  EXPECT_EQ(n->priority, 1000000);  // 0 in the file
  EXPECT_EQ(n->order, -3);
  EXPECT_TRUE(n->enabled);
  ASSERT_EQ(n->actions.size(), 3u);
  EXPECT_EQ(n->actions[0].type, 2);
  EXPECT_EQ(n->actions[0].target, 101);
  EXPECT_EQ(n->actions[1].type, 3);
  EXPECT_EQ(n->actions[1].target, 200);
  // An unknown action type is still loaded as stored.
  EXPECT_EQ(n->actions[2].type, 9);

  const CDialogNode* m = engine->FindNode(101);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->active);
  EXPECT_FALSE(m->clearsQuestions);
  EXPECT_TRUE(m->once);
  EXPECT_EQ(m->priority, 5);
  EXPECT_FALSE(m->enabled);
  EXPECT_EQ(m->soundName, "");
  EXPECT_TRUE(m->actions.empty());

  ASSERT_EQ(engine->Dialogs().size(), 2u);
  EXPECT_EQ(engine->FindDialog(10)->nodeIds, (std::vector<int32_t>{100, 101}));
  EXPECT_EQ(engine->FindDialog(20)->nodeIds, (std::vector<int32_t>{200}));
  // Each node id maps to the dialog that listed it.
  EXPECT_EQ(engine->NodeDialogs(), (std::map<int32_t, int32_t>{{100, 10}, {101, 10}, {200, 20}}));

  // Texts lie in the data area in reverse index order.
  uint16_t buffer[800];
  tav::CDialogTextFile texts;
  ASSERT_TRUE(texts.Open(dir.path().string()));
  EXPECT_EQ(texts.FormatFlag(), 1);
  EXPECT_EQ(texts.EntryCount(), 3u);
  for (auto [index, expected] : {std::pair{0, u"zero"}, {1, u"one"}, {2, u"two"}}) {
    // GetText returns the number of units copied, without the terminator.
    EXPECT_EQ(texts.GetText(index, buffer, 800), std::u16string(expected).size());
    EXPECT_EQ(Units(buffer), expected);
  }
  // Loading sets no events and picks no candidates.
  EXPECT_TRUE(engine->Events().empty());
  EXPECT_TRUE(engine->Candidates().empty());
}

TEST(DialogFiles, RepeatedIdsReplaceEarlierEntries) {
  TempDir dir;
  NodeRecord a{.id = 1, .textIndex = 0};
  NodeRecord b{.id = 1, .textIndex = 5};
  NodeRecord c{.id = 2};
  // Node 1 appears in dialogs 7 and 8, and dialog 7 appears twice. The later record replaces the
  // earlier one in each table.
  auto engine = LoadEngine(dir, {{7, {a, c}}, {8, {b}}, {7, {c}}});
  EXPECT_EQ(engine->FindNode(1)->textIndex, 5);
  EXPECT_EQ(engine->FindDialog(7)->nodeIds, (std::vector<int32_t>{2}));
  EXPECT_EQ(engine->NodeDialogs().at(1), 8);
  EXPECT_EQ(engine->Dialogs().size(), 2u);
}

TEST(DialogFiles, NoDialogsMeansEveryStartFails) {
  TempDir dir;
  auto engine = LoadEngine(dir, {});
  EXPECT_TRUE(engine->Dialogs().empty());
  // With no dialogs, StartDialog fails for any id, including 0.
  EXPECT_FALSE(engine->StartDialog(0));
  EXPECT_FALSE(engine->StartDialog(1));
}

// Builds a text file from a table and data bytes taken exactly as given. Unlike TextFile, it adds
// no +1 coding, so the tests can write bad entries and stored units directly.
Bytes RawTextFile(int32_t format, const std::vector<std::pair<int32_t, int32_t>>& table, const Bytes& data) {
  Bytes out;
  Put32(out, 0);
  Put32(out, format);
  Put32(out, static_cast<int32_t>(table.size()));
  for (auto [offset, length] : table) {
    Put32(out, offset);
    Put32(out, length);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(DialogTextFile, SubtractsOneFromEveryStoredUnit) {
  TempDir dir;
  // Units 0x0049, 0x0066, 0x0022 stored little-endian; 0x0000 wraps to 0xFFFF.
  WriteFile(dir / "dialogtxt.dat",
            RawTextFile(1, {{0, 6}, {6, 2}}, {0x49, 0x00, 0x66, 0x00, 0x22, 0x00, 0x00, 0x00}));
  tav::CDialogTextFile texts;
  ASSERT_TRUE(texts.Open(dir.path().string()));
  uint16_t buffer[800];
  // Fills the buffer beforehand, so buffer[3] being zero shows that GetText wrote the terminator.
  std::fill(std::begin(buffer), std::end(buffer), 0x7777);
  EXPECT_EQ(texts.GetText(0, buffer, 800), 3u);
  EXPECT_EQ(buffer[0], 0x0048);
  EXPECT_EQ(buffer[1], 0x0065);
  EXPECT_EQ(buffer[2], 0x0021);
  EXPECT_EQ(buffer[3], 0x0000);
  // A length of 2 bytes is one unit.
  EXPECT_EQ(texts.GetText(1, buffer, 800), 1u);
  EXPECT_EQ(buffer[0], 0xFFFF);
  EXPECT_EQ(buffer[1], 0);
}

TEST(DialogTextFile, LimitsAndBadEntriesGiveEmptyOrCutTexts) {
  TempDir dir;
  Bytes data;
  for (int i = 0; i < 1000; ++i) {  // 1000 units of 'a'
    // Each unit is stored one higher, so it reads back as 'a'.
    data.push_back('a' + 1);
    data.push_back(0);
  }
  const int32_t end = static_cast<int32_t>(data.size());
  WriteFile(dir / "dialogtxt.dat", RawTextFile(1,
                                               {
                                                   {0, 2000},        // 0: longer than the buffer
                                                   {0, 7},           // 1: odd length: 3 units
                                                   {end - 2, 4},     // 2: runs past the file
                                                   {-2, 4},          // 3: before the data start
                                                   {INT_MAX, 2},     // 4: far past the file
                                                   {0, -4},          // 5: negative length
                                                   {0, 0},           // 6: empty
                                                   {end - 4, INT_MAX},  // 7: huge length near the end
                                               },
                                               data));
  tav::CDialogTextFile texts;
  ASSERT_TRUE(texts.Open(dir.path().string()));
  uint16_t buffer[800];
  // The entry has 1000 units: 799 are copied and buffer[799] gets the terminator.
  EXPECT_EQ(texts.GetText(0, buffer, 800), 799u);
  EXPECT_EQ(buffer[798], 'a');
  EXPECT_EQ(buffer[799], 0);
  // An odd length of 7 bytes gives 3 whole units; the half unit is dropped.
  EXPECT_EQ(texts.GetText(1, buffer, 800), 3u);
  EXPECT_EQ(Units(buffer), u"aaa");
  // A text that cannot be read leaves nothing of the previous one.
  for (int32_t index : {2, 3, 4, 5, 6, 7, 8, -1, INT_MAX, INT_MIN}) {
    // Reads a good text first, so an empty buffer can only come from the failing call. Indices 8
    // and above, and negative ones, lie outside the 8-entry table.
    texts.GetText(0, buffer, 800);
    EXPECT_EQ(texts.GetText(index, buffer, 800), 0u) << index;
    EXPECT_EQ(buffer[0], 0) << index;
  }
}

TEST(DialogTextFile, FormatFlagOtherThanOneIsReportedAndTextsStillRead) {
  TempDir dir;
  NodeRecord start{.id = 1, .textIndex = 0, .active = 1};
  // Collects the debug output written while the engine loads.
  DebugCapture debug;
  // Writes a format flag of 0 in place of 1.
  dir.WriteDialogs({{1, {start}}}, {u"Hi"}, 0);
  auto engine = LoadEngine(dir);
  EXPECT_NE(debug.text.find("No unicode dialog file found"), std::string::npos);
  EXPECT_EQ(engine->TextFile().FormatFlag(), 0);
  ASSERT_TRUE(engine->StartDialog(1));
  EXPECT_EQ(Units(engine->GetAnswerText()), u"Hi");
}

TEST(DialogFiles, MissingFilesLoadNothingAndTextsAreEmpty) {
  TempDir dir;
  DebugCapture debug;
  auto empty = LoadEngine(dir);
  EXPECT_TRUE(empty->Nodes().empty());
  // The debug output names both missing files.
  EXPECT_NE(debug.text.find("dialogs.tav"), std::string::npos);
  EXPECT_NE(debug.text.find("dialogtxt.dat"), std::string::npos);

  NodeRecord start{.id = 1, .active = 1};
  WriteFile(dir / "dialogs.tav", DialogsFile({{1, {start}}}));
  auto engine = LoadEngine(dir);
  ASSERT_TRUE(engine->StartDialog(1));
  // With no text file the answer text is an empty string, not null.
  const uint16_t* text = engine->GetAnswerText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
}

// ---------------------------------------------------------------- damaged files

struct Layout {
  Bytes file;
  // The offset where each node record ends, and that node's id.
  std::vector<std::pair<size_t, int32_t>> nodeEnds;    // (end offset, node id)
  // The offset just past a dialog's id and node count, and that dialog's id.
  std::vector<std::pair<size_t, int32_t>> dialogHeads;  // (end of id + count, dialog id)
};

// Builds the same bytes as DialogsFile, except that the three header words are 0. It also records
// where each dialog head and node record ends, so a test can tell which records a cut file still
// holds whole.
Layout LayoutOf(const std::vector<DialogRecord>& dialogs) {
  Layout l;
  Put32(l.file, 0);
  Put32(l.file, 0);
  Put32(l.file, 0);
  Put32(l.file, static_cast<int32_t>(dialogs.size()));
  for (const DialogRecord& d : dialogs) {
    Put32(l.file, d.id);
    Put32(l.file, static_cast<int32_t>(d.nodes.size()));
    l.dialogHeads.emplace_back(l.file.size(), d.id);
    for (const NodeRecord& n : d.nodes) {
      PutNode(l.file, n);
      l.nodeEnds.emplace_back(l.file.size(), n.id);
    }
  }
  return l;
}

std::vector<DialogRecord> RichDialogs() {
  std::vector<DialogRecord> dialogs;
  for (int d = 0; d < 3; ++d) {
    DialogRecord dialog{d + 1, {}};
    for (int k = 0; k < 3; ++k) {
      const int32_t id = d * 10 + k;
      // Node ids are d*10+k, for example 0, 1, 2 in dialog 1. Every list and both actions are
      // non-empty, so a cut can fall inside each field.
      dialog.nodes.push_back(NodeRecord{.id = id, .textIndex = id, .active = k == 0,
                                        .sound = "s" + std::to_string(id), .requireTrue = {id},
                                        .requireFalse = {1, 2}, .setTrue = {3}, .setFalse = {4, 5},
                                        .priority = k, .order = k, .actions = {{2, id + 1}, {3, id + 1}}});
    }
    dialogs.push_back(dialog);
  }
  return dialogs;
}

TEST(DamagedFiles, EveryPrefixOfTheTreesKeepsTheRecordsReadInFull) {
  TempDir dir;
  const Layout layout = LayoutOf(RichDialogs());
  WriteFile(dir / "dialogtxt.dat", TextFile({u"a"}));
  // Cuts the file at every length from 0 to whole and reloads it each time.
  for (size_t length = 0; length <= layout.file.size(); ++length) {
    WriteFile(dir / "dialogs.tav", Bytes(layout.file.begin(), layout.file.begin() + static_cast<long>(length)));
    auto engine = LoadEngine(dir);
    size_t nodes = 0, dialogs = 0;
    // A node counts when its whole record lies within the prefix; a dialog counts once its id and
    // count were read.
    for (auto [end, id] : layout.nodeEnds) nodes += end <= length;
    for (auto [end, id] : layout.dialogHeads) dialogs += end <= length;
    ASSERT_EQ(engine->Nodes().size(), nodes) << "prefix " << length;
    ASSERT_EQ(engine->Dialogs().size(), dialogs) << "prefix " << length;
    for (const auto& [id, dialog] : engine->Dialogs()) {
      // Every node listed by a loaded dialog was itself loaded.
      for (int32_t nodeId : dialog->nodeIds) ASSERT_NE(engine->FindNode(nodeId), nullptr);
    }
    for (int d = 1; d <= 3; ++d) engine->StartDialog(d);  // whatever loaded still converses
  }
}

TEST(DamagedFiles, EveryPrefixOfTheTextFileGivesWholeTextsOrEmptyOnes) {
  TempDir dir;
  const std::vector<std::u16string> texts = {u"first", u"second one", u"3"};
  const Bytes file = TextFile(texts);
  // Three header words of 4 bytes each, then 8 bytes (offset and length) for each table entry.
  const size_t dataStart = 12 + 8 * texts.size();
  // Data is stored in reverse order: text 2, then 1, then 0.
  std::vector<size_t> dataEnd(texts.size());
  size_t at = dataStart;
  // Traced: dataStart is 36. Text 2 (1 unit) ends at 38, text 1 (10 units) at 58, and text 0 (5
  // units) at 68, the file's size.
  for (size_t k = texts.size(); k-- > 0;) dataEnd[k] = (at += texts[k].size() * 2);
  ASSERT_EQ(at, file.size());

  for (size_t length = 0; length <= file.size(); ++length) {
    WriteFile(dir / "dialogtxt.dat", Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    tav::CDialogTextFile reader;
    reader.Open(dir.path().string());
    uint16_t buffer[800];
    for (size_t k = 0; k < texts.size(); ++k) {
      // A text must read whole only when both its table entry and its data lie within the prefix.
      // Otherwise it must read empty.
      const bool whole = 12 + 8 * (k + 1) <= length && dataEnd[k] <= length;
      reader.GetText(static_cast<int32_t>(k), buffer, 800);
      ASSERT_EQ(Units(buffer), whole ? texts[k] : u"") << "prefix " << length << " text " << k;
    }
  }
}

// Files announcing far more than they hold: loading ends quickly at the end of
// the file, allocating only for what is there.
TEST(DamagedFiles, HugeOrNegativeCountsStopAtTheEndOfTheFile) {
  struct Case {
    const char* name;
    Bytes file;
    size_t nodes;
  };
  NodeRecord good{.id = 5, .active = 1};
  // Three zero words, then the given dialog count.
  auto header = [](int32_t dialogCount) {
    Bytes b;
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, dialogCount);
    return b;
  };
  // One dialog, id 1, with the given node count, followed by one whole node.
  auto withNode = [&](int32_t dialogCount, int32_t nodeCount) {
    Bytes b = header(dialogCount);
    Put32(b, 1);
    Put32(b, nodeCount);
    PutNode(b, good);
    return b;
  };
  // A node whose field at `fieldOffset` (bytes into the record) is replaced.
  auto patchedNode = [&](size_t fieldOffset, int32_t value) {
    Bytes b = withNode(1, 2);
    Bytes v;
    Put32(v, value);
    std::copy(v.begin(), v.end(), b.begin() + 24 + static_cast<long>(fieldOffset));
    PutNode(b, NodeRecord{.id = 6});
    return b;
  };
  // Each patched case has 0 nodes: neither the damaged node nor node 6 after it is kept.
  const std::vector<Case> cases = {
      {"dialog count INT_MAX", withNode(INT_MAX, 1), 1},
      {"dialog count negative", withNode(-1, 1), 0},
      {"node count INT_MAX", withNode(1, INT_MAX), 1},
      {"node count negative", withNode(1, -5), 0},
      {"sound length INT_MAX", patchedNode(12, INT_MAX), 0},
      {"sound length negative", patchedNode(12, -1), 0},
      {"requireTrue count INT_MAX", patchedNode(24, INT_MAX), 0},
      {"requireFalse count negative", patchedNode(28, INT_MIN), 0},
      {"setTrue count 2^29", patchedNode(32, 1 << 29), 0},
      {"action count INT_MAX", patchedNode(60, INT_MAX), 0},
      {"action count 2^29 (8 bytes each)", patchedNode(60, 1 << 29), 0},
  };
  TempDir dir;
  WriteFile(dir / "dialogtxt.dat", TextFile({u"a"}));
  for (const Case& c : cases) {
    WriteFile(dir / "dialogs.tav", c.file);
    DebugCapture debug;
    auto engine = LoadEngine(dir);
    EXPECT_EQ(engine->Nodes().size(), c.nodes) << c.name;
    // Only the cases that load nothing check the "damaged" message.
    if (c.nodes == 0) {
      EXPECT_NE(debug.text.find("damaged"), std::string::npos) << c.name;
    }
  }
}

TEST(DamagedFiles, TextTableLargerThanTheFile) {
  TempDir dir;
  Bytes file = TextFile({u"ab", u"c"});
  Bytes huge = file;
  // Bytes 8 to 11 are the entry count word, after the header and the format flag.
  huge[8] = 0xFF;  // count 0x7FFFFFFF
  huge[9] = 0xFF;
  huge[10] = 0xFF;
  huge[11] = 0x7F;
  WriteFile(dir / "dialogtxt.dat", huge);
  tav::CDialogTextFile reader;
  EXPECT_TRUE(reader.Open(dir.path().string()));
  // The count is held to what the file's size could hold at 8 bytes per entry.
  EXPECT_LE(reader.EntryCount(), file.size() / 8);
  uint16_t buffer[800];
  for (int32_t i = 0; i < 4; ++i) {
    reader.GetText(i, buffer, 800);
    EXPECT_EQ(buffer[0], 0);  // the data lies past the announced table: nothing readable
  }

  // With the high byte also 0xFF, the count word reads -1.
  huge[11] = 0xFF;  // count -1: no table
  WriteFile(dir / "dialogtxt.dat", huge);
  EXPECT_TRUE(reader.Open(dir.path().string()));
  EXPECT_EQ(reader.EntryCount(), 0u);
}

}  // namespace
}  // namespace dialogtest
