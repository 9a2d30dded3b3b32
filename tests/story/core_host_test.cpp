// Drives libRavelo.so from outside, as a game does: it loads the library,
// finds `Ravelo` and the members of CRavelo by their exported names, and
// registers callbacks that record what the engine asks of the host.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Ravelo.h"
#include "ravelo_library.h"
#include "ravelo_symbols.h"
#include "scratch_folder.h"

namespace {

struct Recorder {
  std::vector<std::string> errors;
  std::vector<std::uint32_t> handleKeys;
  std::vector<std::uint32_t> calls;
  int compileInsideCallback = -1;
};
Recorder* g_rec = nullptr;

// The engine's operations under their names, through the host's loader.
class EngineLibrary {
 public:
  bool Loaded() const { return lib_.Loaded(); }

  void Register(TRaveloInitFunction* f) const { Call<void>(ravelo_symbols::kRegister, f); }
  bool OpenLog(const char* file, const char* mode) const {
    return Call<bool>(ravelo_symbols::kOpenLog, file, mode);
  }
  void CloseLog() const { Call<void>(ravelo_symbols::kCloseLog); }
  bool Compile(const char* file, const char* mode) const {
    return Call<bool>(ravelo_symbols::kCompile, file, mode);
  }
  bool InitGame() const { return Call<bool>(ravelo_symbols::kInitGame); }
  bool Event(unsigned handle, CRavArgumentDesc* args) const {
    return Call<bool>(ravelo_symbols::kEvent, handle, args);
  }
  void SetOption(unsigned option) const { Call<void>(ravelo_symbols::kSetOption, option); }
  bool NoStoryLoaded() const { return Call<bool>(ravelo_symbols::kNoStoryLoaded); }
  bool GetStoryVersion(const char** v) const { return Call<bool>(ravelo_symbols::kStoryVersion, v); }
  void DeleteAllData() const { Call<void>(ravelo_symbols::kDeleteAll); }
  bool Save(std::string file) const { return Call<bool>(ravelo_symbols::kSave, file.data()); }
  bool Load(std::string file) const { return Call<bool>(ravelo_symbols::kLoad, file.data()); }

 private:
  // A missing export fails the test that calls it.
  template <class R, class... A>
  R Call(const char* symbol, A... args) const {
    if (!lib_.Symbol(symbol)) {
      ADD_FAILURE() << "missing export " << symbol;
      return R();
    }
    return lib_.Call<R>(symbol, args...);
  }

  RaveloLibrary lib_{RAVELO_LIBRARY};
};

EngineLibrary* g_lib = nullptr;

// Loaded once for the whole run and kept, as a game keeps it loaded.
EngineLibrary& Library() {
  static EngineLibrary* library = new EngineLibrary;
  return *library;
}

std::uint32_t GetHandle(std::uint32_t k1, std::uint32_t, std::uint32_t, std::uint32_t) {
  g_rec->handleKeys.push_back(k1);
  return k1 + 100;
}
bool Call(std::uint32_t handle, CRavArgumentDesc*) {
  g_rec->calls.push_back(handle);
  return true;
}
bool Query(std::uint32_t, CRavArgumentDesc*) { return true; }
void Error(const char* text) { g_rec->errors.push_back(text); }

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A story file with the date and time of its header ("Ravelo save file dd.
// MM/DD/YY HH:MM:SS. ...", after the format byte) blanked out.
std::string WithoutSaveTime(std::string bytes) {
  const std::string lead = std::string(1, '\0') + "Ravelo save file dd. ";
  if (bytes.compare(0, lead.size(), lead) == 0 && bytes.size() >= lead.size() + 17)
    bytes.replace(lead.size(), 17, 17, '#');
  return bytes;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = &Library();
    ASSERT_TRUE(lib_->Loaded()) << dlerror();
    g_lib = lib_;
    g_rec = &rec_;
    TRaveloInitFunction f{&GetHandle, &Call, &Query, &Error};
    lib_->Register(&f);
  }
  void TearDown() override {
    if (!lib_ || !lib_->Loaded()) return;
    lib_->CloseLog();
    lib_->DeleteAllData();
    TRaveloInitFunction none{nullptr, nullptr, nullptr, nullptr};
    lib_->Register(&none);
    g_lib = nullptr;
    g_rec = nullptr;
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  EngineLibrary* lib_ = nullptr;
  Recorder rec_;
  ScratchFolder scratch_{"ravelo_host"};
  std::filesystem::path dir_ = scratch_.Path();
};

TEST_F(HostTest, MissingSourceIsReportedAndLogged) {
  std::string log = Path("log.txt");
  ASSERT_TRUE(lib_->OpenLog(log.c_str(), "w"));
  std::string missing = Path("missing.story");
  EXPECT_FALSE(lib_->Compile(missing.c_str(), "r"));
  lib_->CloseLog();
  EXPECT_EQ(rec_.errors, std::vector<std::string>{"Input file could not be opened.\n"});
  EXPECT_EQ(ReadFile(log), "\n\n### Compile(\"" + missing + "\",\"r\")\n");
}

TEST_F(HostTest, UnknownEventHandleIsReported) {
  CRavArgumentDesc arg;
  arg.type = 1;
  arg.value = 5;
  EXPECT_FALSE(lib_->Event(42, &arg));
  EXPECT_EQ(rec_.errors, std::vector<std::string>{"Function handle 0x0000002a undefined."});
  // The host's chain is left as it was.
  EXPECT_EQ(arg.type, 1);
  EXPECT_EQ(arg.value, 5u);
}

TEST_F(HostTest, LogThatCannotBeOpenedIsReported) {
  EXPECT_FALSE(lib_->OpenLog(Path("no/such/folder/log.txt").c_str(), "w"));
  EXPECT_EQ(rec_.errors, std::vector<std::string>{"Log file could not be opened.\n"});
}

TEST_F(HostTest, EmptyEngineHasNoStoryAndStartsWithoutHandles) {
  const char* version = nullptr;
  EXPECT_TRUE(lib_->NoStoryLoaded());
  EXPECT_FALSE(lib_->GetStoryVersion(&version));
  EXPECT_TRUE(lib_->InitGame());
  EXPECT_TRUE(rec_.handleKeys.empty());
  EXPECT_TRUE(rec_.errors.empty());
}

TEST_F(HostTest, OptionToggleIsLogged) {
  std::string log = Path("log.txt");
  ASSERT_TRUE(lib_->OpenLog(log.c_str(), "w"));
  lib_->SetOption(1);
  lib_->SetOption(1);
  lib_->SetOption(7);
  lib_->CloseLog();
  EXPECT_EQ(ReadFile(log), "---+++*** Debug tracing toggled on\n---+++*** Debug tracing toggled off\n");
}

TEST_F(HostTest, CompileFromInsideACallbackIsRefused) {
  std::string source = Path("story.txt");
  std::ofstream(source) << "\n";
  static std::string sourceName;
  sourceName = source;
  TRaveloInitFunction f{&GetHandle, &Call, &Query, [](const char* text) {
                          g_rec->errors.push_back(text);
                          g_rec->compileInsideCallback = g_lib->Compile(sourceName.c_str(), "r") ? 1 : 0;
                        }};
  lib_->Register(&f);
  EXPECT_FALSE(lib_->Event(7, nullptr));
  EXPECT_EQ(rec_.compileInsideCallback, 0);
  ASSERT_EQ(rec_.errors.size(), 1u);
}

// A story with host functions of every kind and two objects. Once compiled
// through the library's own front end it has a goal, so a story is loaded.
const char kStory[] =
    "version \"1.0\"\n"
    "type { Character, 4 }\n"
    "event Died((Character)_Who) (1,0,0,0)\n"
    "call Say((Character)_Who, (STRING)_Text) (2,0,0,0)\n"
    "query Knows((Character)_Who, [out](INTEGER)_N) (3,0,0,0)\n"
    "object { Bob, 4, (10,0,0,0) }\n"
    "object { Ann, 4, (11,0,0,0) }\n"
    "Goal(1).Title(\"Start\");\n";

class HostStoryTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    source_ = Path("story.txt");
    std::ofstream(source_) << kStory;
    ASSERT_TRUE(lib_->Compile(source_.c_str(), "r")) << rec_.errors.size();
    if (lib_->NoStoryLoaded()) GTEST_SKIP() << "the library has no story-language front end";
  }
  std::string source_;
};

TEST_F(HostStoryTest, InitGameAsksForEveryHostFunctionThenEveryObject) {
  ASSERT_TRUE(lib_->InitGame());
  // The functions Died/1, Say/2 and Knows/2 (keys 1-3) come first, in the
  // function table's order; then the objects (keys 10, 11), in theirs.
  ASSERT_EQ(rec_.handleKeys.size(), 5u);
  std::vector<std::uint32_t> functions(rec_.handleKeys.begin(), rec_.handleKeys.begin() + 3);
  std::sort(functions.begin(), functions.end());
  EXPECT_EQ(functions, (std::vector<std::uint32_t>{1, 2, 3}));
  std::vector<std::uint32_t> objects(rec_.handleKeys.begin() + 3, rec_.handleKeys.end());
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(objects, (std::vector<std::uint32_t>{10, 11}));
  EXPECT_TRUE(rec_.errors.empty());

  // The event is declared and no rule uses it: accepted and ignored. Its
  // handle is key 1 + 100 (see GetHandle); Bob's is 110.
  CRavArgumentDesc bob;
  bob.type = 4;
  bob.value = 110;
  EXPECT_TRUE(lib_->Event(101, &bob));
  // A handle naming no object is an unknown type: the event is ignored.
  bob.value = 999;
  EXPECT_FALSE(lib_->Event(101, &bob));
  // So is a chain of the wrong length.
  CRavArgumentDesc extra;
  extra.type = 1;
  bob.value = 110;
  bob.next = &extra;
  EXPECT_FALSE(lib_->Event(101, &bob));
  bob.next = nullptr;  // stack elements: each ends its own chain
  EXPECT_TRUE(rec_.errors.empty());
}

std::uint32_t SameHandle(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 7; }

TEST_F(HostStoryTest, DuplicateHandleFailsInitGameWithBothReports) {
  TRaveloInitFunction f{&SameHandle, &Call, &Query, &Error};
  lib_->Register(&f);
  EXPECT_FALSE(lib_->InitGame());
  ASSERT_EQ(rec_.errors.size(), 2u);
  EXPECT_EQ(rec_.errors[0].rfind("Ravelo: ", 0), 0u) << rec_.errors[0];
  EXPECT_NE(rec_.errors[0].find("function handle 0x00000007 already in use by "), std::string::npos)
      << rec_.errors[0];
  EXPECT_EQ(rec_.errors[1], "Ravelo::InitGame(): error in get TAV handles.\n");
}

TEST_F(HostStoryTest, VersionOfTheCompiledStory) {
  const char* version = nullptr;
  ASSERT_TRUE(lib_->GetStoryVersion(&version));
  EXPECT_STREQ(version, "1.0");
}

// A running game saved, loaded into an emptied engine and saved again gives
// the same bytes apart from the header's time, and the loaded game
// goes on from its facts: the greeting rule stays quiet for Bob, who is known.
TEST_F(HostTest, SavedGameLoadsBackByteIdenticalAndCarriesOn) {
  const std::string source = Path("meet.txt");
  std::ofstream(source) << "version \"2.0\"\n"
                           "type { Character, 4 }\n"
                           "event Met((Character)_Who) (1,0,0,0)\n"
                           "call Say((Character)_Who, (STRING)_Text) (2,0,0,0)\n"
                           "object { Bob, 4, (10,0,0,0) }\n"
                           "object { Ann, 4, (11,0,0,0) }\n"
                           "Goal(1).Title(\"Meet\");\n"
                           "Goal(1) { KB { IF Met(_W) AND NOT Known(_W) THEN Say(_W, \"hello\"); Known(_W); } }\n";
  ASSERT_TRUE(lib_->Compile(source.c_str(), "r"));
  if (lib_->NoStoryLoaded()) GTEST_SKIP() << "the library has no story-language front end";
  ASSERT_TRUE(lib_->InitGame());
  CRavArgumentDesc who;
  who.type = 4;
  who.value = 110;  // Bob: key 10 + 100 (see GetHandle)
  ASSERT_TRUE(lib_->Event(101, &who));
  ASSERT_EQ(rec_.calls, std::vector<std::uint32_t>{102});

  const std::string first = Path("first.sav"), second = Path("second.sav");
  const bool saved = lib_->Save(first);
  lib_->DeleteAllData();
  const bool loaded = saved && lib_->Load(first);
  const bool savedAgain = loaded && lib_->Save(second);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(loaded) << (rec_.errors.empty() ? "" : rec_.errors.back());
  ASSERT_TRUE(savedAgain);
  EXPECT_EQ(WithoutSaveTime(ReadFile(first)), WithoutSaveTime(ReadFile(second)));

  rec_.calls.clear();
  EXPECT_TRUE(lib_->Event(101, &who));  // Bob is known: no greeting
  EXPECT_TRUE(rec_.calls.empty());
  who.value = 111;                       // Ann is not
  EXPECT_TRUE(lib_->Event(101, &who));
  EXPECT_EQ(rec_.calls, std::vector<std::uint32_t>{102});
  EXPECT_TRUE(rec_.errors.empty());
}

}  // namespace
