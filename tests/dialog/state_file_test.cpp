// Dialog state files: the record layout, loading whole, short and foreign
// files, and saving that never damages the previous file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "access_list.h"
#include "dialog_test_support.h"
#include "file_seam.h"
#include "user_namespace.h"

namespace dialogtest {
namespace {

// Nodes 1 (active) and 2 (not active), both enabled, in one dialog.
std::unique_ptr<CDialogEngine> TwoNodeEngine(const TempDir& dir) {
  // Node 2 is listed before node 1, so the ascending order of the saved node records (1, then 2,
  // in kExample) comes from the engine and not from the dialog file.
  return LoadEngine(dir, {{1, {{.id = 2, .active = 0}, {.id = 1, .active = 1}}}});
}

// 36 bytes: an 8-byte header, two 5-byte event records (a 32-bit id and one byte), a 4-byte node
// count and two 7-byte node records (a 32-bit id, then the active, said and enabled bytes): 8 + 10
// + 4 + 14.
const Bytes kExample = {
    0x01, 0x00, 0x00, 0x00,                          // version
    0x02, 0x00, 0x00, 0x00,                          // two events
    0x03, 0x00, 0x00, 0x00, 0x01,                    // 3: true
    0x09, 0x00, 0x00, 0x00, 0x00,                    // 9: false
    0x02, 0x00, 0x00, 0x00,                          // two nodes
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,        // 1: active, not said, enabled
    0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,        // 2: not active, said, enabled
};

TEST(StateFile, SaveWritesTheDocumentedLayoutByteForByte) {
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  // Events are set as 9 first, then 3, yet kExample holds 3 before 9: the saved events are sorted
  // by id, not kept in the order they were set.
  engine->EventChanged(9, false);
  engine->EventChanged(3, true);
  engine->FindNode(2)->said = true;
  ASSERT_TRUE(engine->Save((dir / "state.sav").string()));
  EXPECT_EQ(ReadFile(dir / "state.sav"), kExample);
  EXPECT_EQ(kExample.size(), 36u);
}

// No EventChanged call follows the load, so the event count is 0; node 5's enabled 0 is written as
// is, and node -3's active 2 comes out as a 0 active byte.
TEST(StateFile, SaveRightAfterLoadingHoldsTheFileFlagsAndNoEvents) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1, {{.id = 5, .active = 1, .enabled = 0}, {.id = -3, .active = 2}}}});
  ASSERT_TRUE(engine->Save((dir / "state.sav").string()));
  const Bytes expected = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                          0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 1,  // -3 first: ascending ids
                          5, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(ReadFile(dir / "state.sav"), expected);
}

// The file's contents must change, which shows the save really replaced the file, and the access
// list on the old file must still be in force on the new one.
TEST(StateFile, ASaveByRootOverAnotherUsersFileKeepsItsAccessList) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  const std::string path = (dir / "state.sav").string();
  WriteFile(dir / "state.sav", kExample);
  if (!testacl::ShareWithOneNamedWriter(path)) GTEST_SKIP() << testacl::kNoLists;
  ASSERT_TRUE(engine->Save(path));
  EXPECT_NE(ReadFile(dir / "state.sav"), kExample);
  testacl::ExpectSharedWithOneNamedWriter(path);
}

// The helper runs the save inside a user namespace in which the file's owner has no mapping; when
// it cannot set one up, the test is skipped with its reason.
TEST(StateFile, ASaveByRootInAUserNamespaceNeverGivesAnUnmappedOwnersFileToWhomTheOverflowIdStandsFor) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  const std::string path = (dir / "state.sav").string();
  WriteFile(dir / "state.sav", kExample);
  const testns::Outcome run = testns::ExpectAnUnmappedOwnerNotGivenAway(path, [&] { return engine->Save(path); });
  if (!run.ran) GTEST_SKIP() << run.why;
  EXPECT_NE(ReadFile(dir / "state.sav"), kExample);
}

// The file also carries node 2, which this engine lacks; the node count stays 1, so unknown
// records create no node, and node 1's flags are overwritten by the file, including said going
// back to false.
TEST(StateFile, LoadAppliesKnownNodesAndSkipsOthers) {
  TempDir dir;
  WriteFile(dir / "example.sav", kExample);
  // No node 2 here; node 1 starts inactive, said and disabled.
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 0, .enabled = 0}}}});
  engine->FindNode(1)->said = true;
  engine->EventChanged(40, true);
  ASSERT_TRUE(engine->Load((dir / "example.sav").string()));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{3, true}, {9, false}}));  // replaced, not merged
  const auto* node = engine->FindNode(1);
  EXPECT_TRUE(node->active);
  EXPECT_FALSE(node->said);
  EXPECT_TRUE(node->enabled);
  EXPECT_EQ(engine->Nodes().size(), 1u);
}

TEST(StateFile, LoadAcceptsAnyOrderLastDuplicateWinsAndNonZeroIsTrue) {
  TempDir dir;
  Bytes file;
  Put32(file, 77);  // version is not checked
  Put32(file, 4);
  // Event 9 appears twice, 2 and then 0, and the last one (false) wins; 255 for event 5 reads as
  // true.
  for (auto [id, value] : {std::pair{9, 2}, {3, 0}, {9, 0}, {5, 255}}) {
    Put32(file, id);
    file.push_back(static_cast<unsigned char>(value));
  }
  Put32(file, 3);
  // Node 2 appears twice and its last record {9, 0, 1} wins: active (9 is non-zero), not said,
  // enabled.
  for (auto [id, a, s, e] : {std::tuple{2, 0, 7, 0}, {1, 1, 1, 1}, {2, 9, 0, 1}}) {
    Put32(file, id);
    file.insert(file.end(), {static_cast<unsigned char>(a), static_cast<unsigned char>(s),
                             static_cast<unsigned char>(e)});
  }
  WriteFile(dir / "state.sav", file);
  auto engine = TwoNodeEngine(dir);
  ASSERT_TRUE(engine->Load((dir / "state.sav").string()));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{3, false}, {5, true}, {9, false}}));
  EXPECT_TRUE(engine->FindNode(2)->active);
  EXPECT_FALSE(engine->FindNode(2)->said);
  EXPECT_TRUE(engine->FindNode(2)->enabled);
  EXPECT_TRUE(engine->FindNode(1)->said);
}

TEST(StateFile, LoadOfAShortFileKeepsWhatItApplied) {
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  engine->EventChanged(40, true);

  // Ends right after the event records: events replaced, node flags untouched.
  WriteFile(dir / "short.sav", Bytes(kExample.begin(), kExample.begin() + 18));
  EXPECT_FALSE(engine->Load((dir / "short.sav").string()));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{3, true}, {9, false}}));
  EXPECT_TRUE(engine->FindNode(1)->active);
  EXPECT_FALSE(engine->FindNode(2)->said);

  // Every shorter prefix fails too; whole records before the cut stay applied.
  for (size_t length = 0; length < kExample.size(); ++length) {
    auto fresh = TwoNodeEngine(dir);
    fresh->EventChanged(40, true);
    WriteFile(dir / "short.sav", Bytes(kExample.begin(), kExample.begin() + static_cast<long>(length)));
    EXPECT_FALSE(fresh->Load((dir / "short.sav").string())) << length;
    // The event count ends at byte 8 and the first event record (id 3) at byte 13; node record 2
    // runs from byte 29 to byte 36, so no strict prefix holds it whole.
    const bool eventsCleared = length >= 8;
    EXPECT_EQ(fresh->Events().count(40), eventsCleared ? 0u : 1u) << length;
    EXPECT_EQ(fresh->Events().count(3), length >= 13 ? 1u : 0u) << length;
    EXPECT_EQ(fresh->FindNode(2)->said, false) << length;  // record 2 is never whole
    EXPECT_EQ(fresh->FindNode(1)->enabled, true) << length;
  }
}

TEST(StateFile, DamagedCountsFailWithoutHarm) {
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  engine->EventChanged(40, true);
  // A negative count is rejected before the events are cleared, so event 40 survives each of these
  // loads.
  for (int32_t count : {-1, INT_MIN}) {
    Bytes file;
    Put32(file, 1);
    Put32(file, count);
    WriteFile(dir / "bad.sav", file);
    EXPECT_FALSE(engine->Load((dir / "bad.sav").string()));
    EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{40, true}}));
  }
  // A huge event count over a short file reads what is there and stops.
  Bytes file;
  Put32(file, 1);
  Put32(file, INT_MAX);
  Put32(file, 6);
  file.push_back(1);
  WriteFile(dir / "bad.sav", file);
  // The events are cleared, the one record there (6: true) is applied, and the read then fails at
  // the end of the file.
  EXPECT_FALSE(engine->Load((dir / "bad.sav").string()));
  EXPECT_EQ(engine->Events(), (std::map<int32_t, bool>{{6, true}}));

  EXPECT_FALSE(engine->Load((dir / "missing.sav").string()));
  // Both a missing file and a path naming a folder make Load return false.
  EXPECT_FALSE(engine->Load(dir.path().string()));  // a folder
}

TEST(StateFile, LoadLeavesTheConversationAlone) {
  TempDir dir;
  auto engine = LoadEngine(dir, {{1, {{.id = 1, .active = 1, .actions = {{2, 2}}}, {.id = 2}}}});
  ASSERT_TRUE(engine->StartDialog(1));
  WriteFile(dir / "example.sav", kExample);
  // Load replaces events and node flags, yet the running conversation's answer node and question
  // count are those StartDialog set up.
  ASSERT_TRUE(engine->Load((dir / "example.sav").string()));
  EXPECT_EQ(engine->GetAnswerNodeID(), 1);
  EXPECT_EQ(engine->GetNumQuestions(), 1);
}

TEST(StateFile, RoundTripThroughBackslashPaths) {
  TempDir dir;
  std::filesystem::create_directory(dir / "saves");
  auto engine = TwoNodeEngine(dir);
  engine->EventChanged(12, true);
  engine->FindNode(1)->said = true;
  // Backslashes are used as separators; the save must land at saves/slot1.sav, and the same path
  // string loads it back.
  const std::string path = dir.path().string() + "\\saves\\slot1.sav";
  ASSERT_TRUE(engine->Save(path));
  EXPECT_TRUE(std::filesystem::exists(dir / "saves" / "slot1.sav"));

  auto other = TwoNodeEngine(dir);
  ASSERT_TRUE(other->Load(path));
  EXPECT_EQ(other->Events(), engine->Events());
  EXPECT_TRUE(other->FindNode(1)->said);
}

// Sorted names, so folder listings compare equal whatever order the directory iterator yields.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StateFile, FailedSaveKeepsThePreviousFileAndLeavesNoTemporary) {
  TempDir dir;
  auto engine = TwoNodeEngine(dir);
  const auto before = FolderEntries(dir.path());

  // The target is a folder: nothing can replace it.
  std::filesystem::create_directory(dir / "taken");
  EXPECT_FALSE(engine->Save((dir / "taken").string()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  EXPECT_FALSE(engine->Save((dir / "no-such-folder" / "state.sav").string()));

  // A folder that cannot be written to (permissions do not bind root).
  std::filesystem::create_directory(dir / "locked");
  WriteFile(dir / "locked" / "state.sav", kExample);
  // Mode 0555 takes away write permission on the folder, so no new file can be made there; root is
  // not bound by it, so the checks run only for other users.
  chmod((dir / "locked").c_str(), 0555);
  if (geteuid() != 0) {
    EXPECT_FALSE(engine->Save((dir / "locked" / "state.sav").string()));
    EXPECT_EQ(ReadFile(dir / "locked" / "state.sav"), kExample);
    EXPECT_EQ(FolderEntries(dir / "locked"), (std::vector<std::string>{"state.sav"}));
  }
  // Write permission is given back so the folder can be removed with the rest of the test folder.
  chmod((dir / "locked").c_str(), 0755);

  // A write that fails part way (a full disk), or every write succeeds and
  // the sync, the close or the rename fails.
  WriteFile(dir / "full.sav", kExample);
  const auto beforeFull = FolderEntries(dir.path());
  // With three events the new file would be 12 + 3 * 5 + 2 * 7 = 41 bytes, so a budget of 20 runs
  // out part way through.
  engine->EventChanged(1, true);
  engine->EventChanged(2, true);
  engine->EventChanged(3, true);
  for (const DialogFileFaults& faults : {DialogFileFaults{.writeBudget = 20}, DialogFileFaults{.failSync = true},
                                         DialogFileFaults{.failClose = true}, DialogFileFaults{.failRename = true}}) {
    // Each iteration sets one fault, and the scoped object resets all of them when the iteration
    // ends.
    ScopedDialogFileFaults scoped(faults);
    EXPECT_FALSE(engine->Save((dir / "full.sav").string()));
    EXPECT_EQ(ReadFile(dir / "full.sav"), kExample);
    // An unchanged listing shows that no temporary file was left behind.
    EXPECT_EQ(FolderEntries(dir.path()), beforeFull);
  }
  std::filesystem::remove(dir / "full.sav");

  auto after = FolderEntries(dir.path());
  // Only the two folders this test made are dropped before comparing with the listing from the
  // start.
  std::erase(after, "taken");
  std::erase(after, "locked");
  EXPECT_EQ(after, before);

  // A successful save replaces the old file whole.
  WriteFile(dir / "state.sav", Bytes(100, 0xAA));
  ASSERT_TRUE(engine->Save((dir / "state.sav").string()));
  EXPECT_EQ(ReadFile(dir / "state.sav").size(), 12u + 3 * 5 + 2 * 7);
}

}  // namespace
}  // namespace dialogtest
