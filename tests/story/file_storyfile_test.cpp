// Story files: the exact layout of an empty story, save-load-save identity,
// a running game carried through a file, older file versions, version
// checks, failed saves and damaged files.

#include <sys/stat.h>

#include <cstring>
#include <random>
#include <utility>

#include "RavFunctions.h"
#include "RavNetwork.h"
#include "RavSmartBuf.h"
#include "RavSymbols.h"
#include "access_list.h"
#include "file_story.h"
#include "file_support.h"
#include "user_namespace.h"

using namespace filetest;

namespace {

std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// The header string the fixed clock gives, written out from its parts.
std::string Stamp() {
  const std::time_t t = FixedClock();
  std::tm local{};
  localtime_r(&t, &local);
  char text[100];
  std::strftime(text, sizeof text, "Ravelo save file dd. %m/%d/%y %H:%M:%S. Version 1.3.", &local);
  return text;
}

class StoryFileTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    StoryVersion[0] = '\0';
  }
  // The engine emptied by a failed load.
  static void ExpectEmptyEngine() {
    EXPECT_TRUE(Ravelo.NoStoryLoaded());
    EXPECT_EQ(FunctionTable.Count(), 0u);
    EXPECT_EQ(ObjectTable.Count(), 0u);
    EXPECT_EQ(NodeTable.LastId(), 0u);
    EXPECT_EQ(AdaptorTable.LastId(), 0u);
    EXPECT_EQ(DBaseTable.LastId(), 0u);
  }
};

TEST_F(StoryFileTest, EmptyStoryHasTheExactLayout) {
  EngineFlags = 0x80;
  std::memset(StoryVersion, 0, kStoryVersionSize);
  std::strcpy(StoryVersion, "v");
  ASSERT_TRUE(Save("empty.sav"));
  const std::string expected = std::string(1, '\0') + Stamp() + std::string(1, '\0') + "\x01\x03" +
                               std::string(2, '\0') + "v" + std::string(127, '\0') + U32(0x80) + U32(0) + U32(0) +
                               U32(0) + U32(0) + U32(0) + U32(0) + U32(0);
  EXPECT_EQ(Bytes("empty.sav"), expected);
  EXPECT_EQ(Bytes("empty.sav").size(), 1 + Stamp().size() + 1 + 4 + 128 + 4 + 7 * 4);
}

TEST_F(StoryFileTest, SaveLoadSaveIsByteIdenticalAndTheGameGoesOn) {
  Start(kStory, kNames);
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  ASSERT_TRUE(Save("a.sav"));
  Ravelo.DeleteAllData();
  ASSERT_TRUE(Load("a.sav")) << Log();
  EXPECT_STREQ(StoryVersion, "Chapter One");
  ASSERT_TRUE(Save("b.sav"));
  EXPECT_EQ(Bytes("a.sav"), Bytes("b.sav"));

  // The loaded game fires the same host calls, and its goal tree still works.
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
  Fire(1, 9);
  EXPECT_EQ(Take(), (Calls{"Say(200)", "Say(100)"}));
  ASSERT_NE(GoalTable.Find(1), nullptr);
  EXPECT_EQ(GoalTable.Find(1)->flags, 0);
  EXPECT_TRUE(TheHost().errors.empty());
}

// The bytes of a saved game with rules, facts, goals and objects, pinned
// (after the header's time stamp) by their length and FNV-1a digest: a game
// saved by any later build of the engine must be the same file.
TEST_F(StoryFileTest, ASavedGameKeepsItsBytes) {
  Start(kStory, kNames);
  Fire(1, 1);
  auto* e = new CRavArgumentDesc{4, 7, nullptr};
  Ravelo.Event(2, e);
  delete e;
  ASSERT_TRUE(Save("a.sav"));
  const std::string body = Bytes("a.sav").substr(1 + Stamp().size());
  std::uint64_t digest = 0xcbf29ce484222325u;
  for (unsigned char c : body) digest = (digest ^ c) * 0x100000001b3u;
  EXPECT_EQ(body.size(), 1420u);
  EXPECT_EQ(digest, 0x60b489c38f67aa82u);
}

TEST_F(StoryFileTest, GoalStatesFactsAndOptionsSurviveAndTheGlobalInitListIsKeptUntilInitGame) {
  const auto src = Path("story.txt");
  WriteText("story.txt", kStory);
  ASSERT_TRUE(Ravelo.OpenLogFile(Path("story.log").c_str(), "w"));
  ASSERT_TRUE(Ravelo.Compile(src.c_str(), "r"));
  TheHost().names = kNames;
  // Saved before InitGame: the global INIT list is in the file.
  ASSERT_TRUE(Save("fresh.sav"));
  const std::uint32_t flags = EngineFlags;
  Ravelo.DeleteAllData();
  EngineFlags = 0;
  ASSERT_TRUE(Load("fresh.sav"));
  EXPECT_EQ(EngineFlags, flags);
  EXPECT_TRUE(FlagSet(OptionDebugTrace));
  ASSERT_TRUE(Ravelo.InitGame());
  Take();
  Fire(1, 1);
  EXPECT_EQ(Take(), (Calls{"Say(2)", "Say(3)"}));
}

TEST_F(StoryFileTest, LoadAsksTheHostForFreshHandles) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  Ravelo.DeleteAllData();
  ASSERT_TRUE(Load("a.sav"));
  CRavObjectDef* bob = ObjectTable.Find("bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->handle, 7u);
  // An object argument is its host handle; type 4 is Person.
  auto* e = new CRavArgumentDesc;
  e->type = 4;
  e->value = 7;
  EXPECT_TRUE(Ravelo.Event(2, e));
  delete e;
  EXPECT_EQ(Take(), (Calls{"Greet(#7)"}));
}

TEST_F(StoryFileTest, LoadLogsAndReportsTheHeaderFailures) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  const std::string bytes = Bytes("a.sav");
  const std::size_t versionAt = 1 + Stamp().size() + 1 + 4;
  struct Case {
    std::size_t length;
    const char* message;
  } cases[] = {{versionAt + 10, "Error reading story file version."},
               {versionAt + 128 + 2, "Error reading debug flags."},
               {versionAt - 2, nullptr},
               {5, nullptr}};
  for (const Case& c : cases) {
    WriteBytes(Path("cut.sav"), bytes.substr(0, c.length));
    TheHost().errors.clear();
    Mark();
    EXPECT_FALSE(Load("cut.sav"));
    if (c.message) {
      EXPECT_EQ(TheHost().errors, std::vector<std::string>{c.message});
      EXPECT_NE(Since().find(std::string(c.message) + "\n"), std::string::npos);
    } else {
      EXPECT_TRUE(TheHost().errors.empty()) << c.length;
    }
    EXPECT_FALSE(Ravelo.NoStoryLoaded()) << "a header failure leaves the story in place";
  }
  TheHost().errors.clear();
  EXPECT_FALSE(Load("missing.sav"));
  EXPECT_EQ(TheHost().errors, std::vector<std::string>{"System error while loading story file."});
}

TEST_F(StoryFileTest, VersionsCompareWithoutLetterCase) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  std::strcpy(StoryVersion, "CHAPTER ONE");
  EXPECT_TRUE(Load("a.sav"));
  std::strcpy(StoryVersion, "Chapter Two");
  TheHost().errors.clear();
  EXPECT_FALSE(Load("a.sav"));
  EXPECT_EQ(TheHost().errors, std::vector<std::string>{"Cannot load different story file versions."});
  EXPECT_NE(FunctionTable.Count(), 0u) << "the current story is untouched";
}

// A story file of an older version: only the header differs.
std::string OldFile(std::uint8_t minor, const std::string& body) {
  std::string s = std::string(1, '\0') + "Ravelo save file dd. 01/02/99 03:04:05. Version 1.1." + std::string(1, '\0');
  s += '\x01';
  s += static_cast<char>(minor);
  s += std::string(2, '\0');
  if (minor >= 2) s += "Old" + std::string(125, '\0');
  return s + body;
}

TEST_F(StoryFileTest, OlderVersionsLoadWithoutVersionOrFlags) {
  // No objects, functions, nodes, adaptors or data bases; one goal; an
  // empty global INIT list. Minor 0 goals have no action lists.
  const std::string goal = U32(3) + std::string(1, '\0') + std::string(1, '\0') + U32(0) + U32(0) + "\x02";
  const std::string lists = U32(0) + U32(0);
  struct Case {
    std::uint8_t minor;
    const char* version;
    bool withLists;
  } cases[] = {{0, "", false}, {1, "", true}, {2, "Old", true}};
  for (const Case& c : cases) {
    Ravelo.DeleteAllData();
    StoryVersion[0] = '\0';
    EngineFlags = 0xffffffff;
    const std::string body =
        U32(0) + U32(0) + U32(0) + U32(0) + U32(0) + U32(1) + goal + (c.withLists ? lists : "") + U32(0);
    WriteBytes(Path("old.sav"), OldFile(c.minor, body));
    ASSERT_TRUE(Load("old.sav")) << int(c.minor);
    EXPECT_STREQ(StoryVersion, c.version);
    EXPECT_EQ(EngineFlags, ResolveObjects);
    ASSERT_NE(GoalTable.Find(3), nullptr);
    EXPECT_EQ(GoalTable.Find(3)->flags, GoalRulesDisabled);
  }
}

TEST_F(StoryFileTest, AFailedLoadLeavesAnEmptyEngine) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  std::string bytes = Bytes("a.sav");
  // The first node record's type byte follows the function section; find it
  // by saving a story whose node count is known: replace it with type 9.
  const std::size_t nodes = bytes.find(U32(NodeTable.LastId()) + "\x02");
  ASSERT_NE(nodes, std::string::npos);
  std::string bad = bytes;
  bad[nodes + 4] = '\x09';
  WriteBytes(Path("bad.sav"), bad);
  Mark();
  EXPECT_FALSE(Load("bad.sav"));
  ExpectEmptyEngine();
  EXPECT_NE(Since().find("SaveLoadError: 0x09: invalid rete node type trying to read node 0."), std::string::npos)
      << Since();
}

// Stored strings have no length limit of their own: whatever the writer
// wrote comes back, and a string whose end is missing fails the load cleanly.
TEST_F(StoryFileTest, AStringOfAnyLengthLoadsAndOneWithoutItsEndFailsTheLoad) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  std::string bytes = Bytes("a.sav");
  // The first object's name ("Bob") grows.
  const std::size_t at = bytes.find(std::string("Bob\0", 4));
  ASSERT_NE(at, std::string::npos);
  for (std::size_t length : {1023u, 1024u, 70000u}) {
    const std::string name(length, 'B');
    WriteBytes(Path("long.sav"), bytes.substr(0, at) + name + bytes.substr(at + 3));
    EXPECT_TRUE(Load("long.sav")) << length;
    const CRavObjectDef* object = ObjectTable.Find(name.c_str());
    ASSERT_NE(object, nullptr) << length;
    EXPECT_EQ(object->handle, 7u);
  }
  // The file ends inside the name: no NUL, no object, an empty engine.
  WriteBytes(Path("cut.sav"), bytes.substr(0, at) + std::string(5000, 'B'));
  EXPECT_FALSE(Load("cut.sav"));
  ExpectEmptyEngine();
}

// A host string reaches saved data uncut (the event's argument, the facts
// made from it); a fresh engine loads the game back.
TEST_F(StoryFileTest, AGameHoldingALongHostStringLoadsInAFreshEngine) {
  const std::map<std::uint32_t, std::string> names = {{2, "Echo"}};
  Start("event Said((STRING)_T) (1,0,0,0)\n"
        "call Echo((STRING)_T) (2,0,0,0)\n"
        "KB { IF Said(_T) THEN Heard(_T); IF Heard(_T) THEN Echo(_T); }\n"
        "Goal(1) { INIT { } }\n",
        names);
  const std::string text(2000, 'x');
  retetest::Args said;
  said.Str(text.c_str());
  ASSERT_TRUE(Fire(1, said));
  EXPECT_EQ(Take(), Calls{"Echo(\"" + text + "\")"});
  ASSERT_TRUE(Save("long.sav"));
  const std::string saved = Bytes("long.sav");
  EXPECT_NE(saved.find(text + std::string(1, '\0')), std::string::npos);

  ASSERT_TRUE(RavState.Reset());
  TRaveloInitFunction host{&retetest::Handle, &retetest::Call, &retetest::Query, &retetest::Error};
  Ravelo.RegisterTAVFunctions(&host);
  TheHost().names = names;
  ASSERT_TRUE(Load("long.sav"));
  EXPECT_TRUE(TheHost().errors.empty());
  // The fact is back: the same string does not make a second one.
  ASSERT_TRUE(Save("again.sav"));
  EXPECT_EQ(Bytes("again.sav"), saved);
  ASSERT_TRUE(Fire(1, said));
  EXPECT_TRUE(Take().empty());
  ASSERT_TRUE(Save("again.sav"));
  EXPECT_EQ(Bytes("again.sav"), saved);
}

TEST_F(StoryFileTest, TheHeaderTimeComesFromTheFileClock) {
  static std::time_t later = FixedClock() + 3600 + 60 + 1;  // 06:07:08
  TheStoryFileFaults().clock = [] { return later; };
  ASSERT_TRUE(Save("later.sav"));
  const std::string stamp = RavStoryFileStamp(later);
  EXPECT_NE(stamp.find("03/04/26 06:07:08"), std::string::npos) << stamp;
  EXPECT_EQ(Bytes("later.sav").substr(1, stamp.size() + 1), stamp + std::string(1, '\0'));
}

TEST_F(StoryFileTest, OperationsThatReplaceTheStoryAreRefusedInsideAHostCallback) {
  Start(std::string(kStory) + "query Ask((INTEGER)_A) (12,0,0,0)\nKB { IF Died(_X) AND Ask(_X) THEN Say(0); }\n",
        kNames);
  ASSERT_TRUE(Save("a.sav"));
  static std::string file;
  file = Path("a.sav").string();
  static std::vector<bool> results;
  results.clear();
  TheHost().query = [](std::uint32_t, CRavArgumentDesc*) {
    results.push_back(Ravelo.Load(file.data()));
    results.push_back(Ravelo.PrepareMerge());
    results.push_back(Ravelo.Merge());
    return true;
  };
  Fire(1, 5);
  EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Take(), (Calls{"??12(5)", "Say(0)"})) << "the game goes on";
}

TEST_F(StoryFileTest, OnlyObjectValuesMayCarryAHandle) {
  // Typed value records: marker '1', a type, a handle.
  for (std::uint32_t type : {TypeInteger, TypeReal, TypeString}) {
    WriteBytes(Path("value.bin"), std::string(1, '\0') + "1" + U32(type) + U32(0x01000000));
    CRavSmartBuf buf;
    ASSERT_TRUE(buf.OpenRead(Path("value.bin").c_str()));
    CRavTypedValue value;
    EXPECT_FALSE(value.Load(buf)) << type;
    EXPECT_TRUE(StoryFileError);
    StoryFileError = false;
  }
}

TEST_F(StoryFileTest, EveryTruncationFailsCleanly) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  Ravelo.CloseLogFile();
  const std::string bytes = Bytes("a.sav");
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    WriteBytes(Path("cut.sav"), bytes.substr(0, n));
    EXPECT_FALSE(Load("cut.sav")) << n;
  }
  EXPECT_TRUE(Load("a.sav"));
}

TEST_F(StoryFileTest, DamagedFilesNeverCrashAndLoadOnlyWorkingNetworks) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  Ravelo.CloseLogFile();
  const std::string bytes = Bytes("a.sav");
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::string bad = bytes;
    const int kind = round % 4;
    const std::size_t at = random() % bad.size();
    if (kind == 0) {
      bad[at] = static_cast<char>(bad[at] ^ (1 << (random() % 8)));
    } else if (kind == 1 && at + 4 <= bad.size()) {
      bad.replace(at, 4, U32(0xffffffff));
    } else if (kind == 2 && at + 4 <= bad.size()) {
      bad.replace(at, 4, U32(random() % 40));
    } else {
      bad[at] = static_cast<char>(random());
    }
    WriteBytes(Path("bad.sav"), bad);
    if (Load("bad.sav")) {
      Fire(1, 1);
      Fire(1, 9);
      retetest::Args none;
      Ravelo.Event(2, none.Chain());
      EXPECT_TRUE(Save("again.sav"));
    }
    Take();
    Ravelo.DeleteAllData();
    StoryVersion[0] = '\0';
  }
}

TEST_F(StoryFileTest, AFailedSaveKeepsThePreviousFile) {
  Start(kStory, kNames);
  ASSERT_TRUE(Save("a.sav"));
  const std::string before = Bytes("a.sav");
  Fire(1, 1);
  // Writes beyond half the file fail, or every write succeeds and the close,
  // the sync or the rename fails.
  StoryFileFaults halfWritten, notClosed, notSynced, notRenamed;
  halfWritten.writeBudget = static_cast<long long>(before.size() / 2);
  notClosed.failClose = true;
  notSynced.failSync = true;
  notRenamed.failRename = true;
  for (const StoryFileFaults& fault : {halfWritten, notClosed, notSynced, notRenamed}) {
    StoryFileFaults faults = fault;
    faults.clock = &FixedClock;
    TheStoryFileFaults() = faults;
    EXPECT_FALSE(Save("a.sav"));
    TheStoryFileFaults() = StoryFileFaults{};
    TheStoryFileFaults().clock = &FixedClock;
    EXPECT_EQ(Bytes("a.sav"), before);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 3u) << "source, log and the old save: no temporary file is left";
  }
  ASSERT_TRUE(Save("a.sav"));
  EXPECT_NE(Bytes("a.sav"), before);
}

TEST_F(StoryFileTest, ANewStoryFileGetsTheUsualPermissionsAndASavedOverOneKeepsItsOwn) {
  Start(kStory, kNames);
  // A new file: 0666 less the umask, as a plain create gives it, not private;
  // one that was private before stays private.
  ASSERT_TRUE(Save("old.sav"));
  ASSERT_EQ(::chmod((dir_ / "old.sav").c_str(), 0600), 0);
  const mode_t mask = ::umask(027);
  const bool savedNew = Save("new.sav");
  const bool savedOld = Save("old.sav");
  ::umask(mask);
  ASSERT_TRUE(savedNew);
  ASSERT_TRUE(savedOld);
  for (const auto& [name, mode] : {std::pair{"new.sav", 0640u}, std::pair{"old.sav", 0600u}}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << name;
  }
}

TEST_F(StoryFileTest, ASaveByRootOverAnotherUsersFileKeepsItsAccessList) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Start(kStory, kNames);
  const std::string path = (dir_ / "shared.sav").string();
  ASSERT_TRUE(Save("shared.sav"));
  if (!testacl::ShareWithOneNamedWriter(path)) GTEST_SKIP() << testacl::kNoLists;
  ASSERT_TRUE(Save("shared.sav"));
  testacl::ExpectSharedWithOneNamedWriter(path);
}

TEST_F(StoryFileTest, ASaveByRootInAUserNamespaceNeverGivesAnUnmappedOwnersFileToWhomTheOverflowIdStandsFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  Start(kStory, kNames);
  const std::string path = (dir_ / "shared.sav").string();
  ASSERT_TRUE(Save("shared.sav"));
  ASSERT_TRUE(Save("probe.sav"));
  const testns::Outcome run = testns::ExpectAnUnmappedOwnerNotGivenAway(path, [&] { return Save("shared.sav"); });
  if (!run.ran) GTEST_SKIP() << run.why;
  EXPECT_EQ(Bytes("shared.sav"), Bytes("probe.sav"));
}

TEST_F(StoryFileTest, ASaveEndingOnABlockBoundarySucceeds) {
  EngineFlags = ResolveObjects;
  std::memset(StoryVersion, 0, kStoryVersionSize);
  ASSERT_TRUE(Save("probe.sav"));
  const std::size_t pad = 1024 - Bytes("probe.sav").size();
  // A goal without title, lists or relatives takes 23 bytes; a title adds
  // one byte per character.
  const std::size_t goals = pad / 23;
  for (std::size_t i = 1; i <= goals; ++i)
    GoalTable.Add(static_cast<std::int32_t>(i), new CRavGoal(static_cast<std::int32_t>(i)));
  GoalTable.Find(1)->SetTitle(std::string(pad % 23, 't').c_str());
  ASSERT_TRUE(Save("block.sav"));
  EXPECT_EQ(Bytes("block.sav").size(), 1024u);
  EXPECT_TRUE(Load("block.sav"));
  EXPECT_EQ(GoalTable.Count(), goals);
}

}  // namespace
