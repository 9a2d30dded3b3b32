// Runs the built packtool program in a fresh folder and checks what it prints.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "access_list.h"
#include "pack_test_util.h"
#include "user_namespace.h"

// Passed to posix_spawn as the child's environment, so packtool runs with the same environment as
// the test.
extern char** environ;

namespace {

using namespace packtest;

// exit stays -1 when the child cannot be started or ends without a normal exit, such as by a
// signal, so no test expecting 0, 1 or 2 can pass by accident.
struct Result {
  int exit = -1;
  std::string out, err;
};

class PacktoolTest : public TempDirTest {
 protected:
  // Runs packtool in the test's folder with these arguments.
  static Result Run(const std::vector<std::string>& args) {
    // argv[0] is the program path. posix_spawn wants a null-terminated array of mutable char
    // pointers, so the strings live in storage, and storage must outlive the spawn because argv
    // points into it.
    std::vector<std::string> storage = {PACKTOOL_PATH};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to files in the working directory, which is the test's temporary folder.
    // This way no pipe has to be drained while the child runs, and O_TRUNC clears what an earlier
    // Run in the same test left.
    posix_spawn_file_actions_addopen(&actions, 1, ".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, ".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, PACKTOOL_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << PACKTOOL_PATH;
      return r;
    }
    int status = 0;
    // The files are read only after waitpid returns, so they hold everything the child wrote.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    r.out = ReadFile(".stdout");
    r.err = ReadFile(".stderr");
    return r;
  }

  // b.txt holds 4 bytes, A.txt none and sub/c.txt 3 bytes in a subfolder; the size lines in the
  // expected outputs come from these.
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFile("b.txt", "bee\n");
    WriteFile("A.txt", "");
    WriteFile("sub/c.txt", "sea");
  }
};

// The list line sub\c.txt finds the file sub/c.txt, yet the pack keeps the name as written,
// backslash included. Only non-empty files get a "Compiling NAME (Size=N)" line, so A.txt has
// none. In the pack, A.txt comes before b.txt.
TEST_F(PacktoolTest, CompilePrintsEachStepAndWritesTheSortedPack) {
  // A CRLF line, and a last line with no line feed that keeps its last character.
  WriteFile("list.txt", "b.txt\nA.txt\r\nsub\\c.txt");
  // The '\r' of the CRLF line must not become part of the name A.txt.
  const Result r = Run({"compile", "list.txt", "out.pak"});
  EXPECT_EQ(r.out,
            "b.txt\n"
            "A.txt\n"
            "sub\\c.txt\n"
            "Compiling out.pak...\n"
            "Compiling 3 files\n"
            "Compiling b.txt (Size=4)\n"
            "Compiling sub\\c.txt (Size=3)\n"
            "Compilation succesful.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(ToBytes(ReadFile("out.pak")),
            EncodePack({{"A.txt", ""}, {"b.txt", "bee\n"}, {"sub\\c.txt", "sea"}}));
}

// Short and long option spellings, in two different orders, must give the same result. The prefix
// goes only into the stored names and not into the paths that are opened. Scrambled entries get
// flags 1, and EncodePack complements their bytes. The empty A.txt keeps flags 0 and prints no
// "Encrypting" line.
TEST_F(PacktoolTest, CompileScrambledWithPrefix) {
  WriteFile("list.txt", "b.txt\nA.txt\nsub\\c.txt\n");
  const std::vector<std::vector<std::string>> forms = {
      {"compile", "-s", "-p", "data\\", "list.txt", "out.pak"},
      {"compile", "--prefix", "data\\", "list.txt", "--scramble", "out.pak"},
  };
  // The second form overwrites out.pak from the first run; the whole file is compared, so any
  // leftover bytes would show.
  for (const auto& args : forms) {
    const Result r = Run(args);
    EXPECT_EQ(r.out,
              "b.txt\n"
              "A.txt\n"
              "sub\\c.txt\n"
              "Compiling out.pak...\n"
              "Compiling 3 files\n"
              "Compiling b.txt (Size=4)\n"
              "Encrypting b.txt\n"
              "Compiling sub\\c.txt (Size=3)\n"
              "Encrypting sub\\c.txt\n"
              "Compilation succesful.\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ToBytes(ReadFile("out.pak")), EncodePack({{"data\\A.txt", "", 0},
                                                        {"data\\b.txt", "bee\n", 1},
                                                        {"data\\sub\\c.txt", "sea", 1}}));
  }
}

// Every failure must exit with 1, write nothing to standard error and leave no out.pak. This holds
// even when some list lines were already echoed before the failing one, and the failing line
// itself is not echoed first.
TEST_F(PacktoolTest, CompileFailures) {
  const std::string longLine(5000, 'n');
  const struct {
    const char* what;
    std::string list;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"missing source", "b.txt\nnope.txt\nA.txt\n", {"compile", "list.txt", "out.pak"},
       "b.txt\nError opening file nope.txt\n"},
      {"empty line", "b.txt\n\nA.txt\n", {"compile", "list.txt", "out.pak"},
       "b.txt\nError opening file \n"},
      {"folder", "sub\n", {"compile", "list.txt", "out.pak"}, "Error opening file sub\n"},
      // Reported as far as a 4096-byte line buffer holds it.
      {"over-long line", longLine + "\nb.txt\n", {"compile", "list.txt", "out.pak"},
       "Error opening file " + longLine.substr(0, 4095) + "\n"},
      {"missing list", "", {"compile", "nolist.txt", "out.pak"}, "Cannot open nolist.txt\n"},
      {"unwritable output", "b.txt\n", {"compile", "list.txt", "no/such/out.pak"},
       "b.txt\nCompiling no/such/out.pak...\nErrors compiling\n"},
  };
  // list.txt is rewritten for every case; the "missing list" case still writes one but names
  // nolist.txt.
  for (const auto& c : cases) {
    WriteFile("list.txt", c.list);
    const Result r = Run(c.args);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.exit, 1) << c.what;
    EXPECT_FALSE(fs::exists("out.pak")) << c.what;
  }
}

// The link's target starts with mode 0600. Under umask 022 a newly made file would get 0644, so
// finding 0600 afterwards shows the old mode was carried over. Listing store afterwards shows no
// extra file was left beside the target.
TEST_F(PacktoolTest, CompileThroughALinkToAPrivatePackReplacesThatPackAndKeepsTheLinkAndItsMode) {
  WriteFile("store/game.pak", "old pack");
  ASSERT_EQ(::chmod("store/game.pak", 0600), 0);
  fs::create_symlink("store/game.pak", "out.pak");
  WriteFile("list.txt", "b.txt\n");
  // umask is per process and the child inherits it, so it is restored right after the run.
  const mode_t mask = ::umask(022);
  const Result r = Run({"compile", "list.txt", "out.pak"});
  ::umask(mask);
  EXPECT_EQ(r.exit, 0) << r.out;
  ASSERT_TRUE(fs::is_symlink("out.pak"));
  EXPECT_EQ(fs::read_symlink("out.pak"), "store/game.pak");
  EXPECT_EQ(ToBytes(ReadFile("store/game.pak")), EncodePack({{"b.txt", "bee\n"}}));
  EXPECT_EQ(fs::status("store/game.pak").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator("store")) stored.push_back(entry.path().filename().string());
  EXPECT_EQ(stored, std::vector<std::string>{"game.pak"});
}

// The ids 12345 and 54321 need not name real users; only root can chown to them. Masking with
// 07777 compares the special bits too, not just the permission bits.
TEST_F(PacktoolTest, CompileByRootOverAnotherUsersPackKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile("out.pak", "old pack");
  ASSERT_EQ(::chown("out.pak", 12345, 54321), 0);
  ASSERT_EQ(::chmod("out.pak", 0640), 0);
  WriteFile("list.txt", "b.txt\n");
  const Result r = Run({"compile", "list.txt", "out.pak"});
  EXPECT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(ToBytes(ReadFile("out.pak")), EncodePack({{"b.txt", "bee\n"}}));
  struct stat st {};
  ASSERT_EQ(::stat("out.pak", &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 54321u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PacktoolTest, CompileByRootOverAPackWithAnAccessListKeepsTheList) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFile("out.pak", "old pack");
  // When the list cannot be set on this file system, the test is skipped instead of failed.
  if (!testacl::ShareWithOneNamedWriter("out.pak")) GTEST_SKIP() << testacl::kNoLists;
  WriteFile("list.txt", "b.txt\n");
  const Result r = Run({"compile", "list.txt", "out.pak"});
  EXPECT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(ToBytes(ReadFile("out.pak")), EncodePack({{"b.txt", "bee\n"}}));
  testacl::ExpectSharedWithOneNamedWriter("out.pak");
}

TEST_F(PacktoolTest, CompileByRootInAUserNamespaceNeverGivesAnUnmappedOwnersPackToWhomTheOverflowIdStandsFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  WriteFile("out.pak", "old pack");
  WriteFile("list.txt", "b.txt\n");
  // Run is static, so this captureless lambda can call it; the helper is given only whether the
  // compile exited with 0.
  const testns::Outcome run = testns::ExpectAnUnmappedOwnerNotGivenAway(
      "out.pak", [] { return Run({"compile", "list.txt", "out.pak"}).exit == 0; });
  if (!run.ran) GTEST_SKIP() << run.why;
  EXPECT_EQ(ToBytes(ReadFile("out.pak")), EncodePack({{"b.txt", "bee\n"}}));
}

// Forty components of 100 letters plus '/' make 40 × 101 = 4040 characters; 51 'f's and ".txt" add
// 55, for 4095 in all. The letters cycle through a to z.
TEST_F(PacktoolTest, ListLinesOfUpTo4095CharactersArePaths) {
  // 40 folders of 100 characters, each with its '/', and a 55-character name.
  std::string path;
  for (int i = 0; i < 40; ++i) path += std::string(100, char('a' + i % 26)) + '/';
  path += std::string(51, 'f') + ".txt";
  ASSERT_EQ(path.size(), 4095u);
  WriteFile(path, "deep");

  // The line is 4097 bytes with its CRLF; the '\r' is dropped and the 4095-character path is
  // accepted.
  WriteFile("list.txt", path + "\r\n");
  Result r = Run({"compile", "list.txt", "out.pak"});
  EXPECT_EQ(r.out, path + "\nCompiling out.pak...\nCompiling 1 files\nCompiling " + path +
                       " (Size=4)\nCompilation succesful.\n");
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(ToBytes(ReadFile("out.pak")), EncodePack({{path, "deep"}}));

  // One character more is a line too long to be a path, whatever follows it.
  fs::remove("out.pak");
  // A one-character tail, a tail of a character plus '\r', and a 100000-character tail each fail
  // the same way. The message shows only the first 4095 characters, the long line is not echoed,
  // and the b.txt line after it is never reached.
  for (const std::string& tail : {std::string("x"), std::string("x\r"), std::string(100000, 'x')}) {
    WriteFile("list.txt", path + tail + "\nb.txt\n");
    r = Run({"compile", "list.txt", "out.pak"});
    EXPECT_EQ(r.out, "Error opening file " + path + "\n") << tail.size();
    EXPECT_EQ(r.exit, 1);
    EXPECT_FALSE(fs::exists("out.pak"));
  }
}

// With no arguments, packtool reads magic.flt in the working directory. The entry sits between two
// others, so it is found by name, not by position. Plain entries print each line followed by an
// extra blank line. Complemented entries print their lines once, with a final line feed added when
// one is missing.
TEST_F(PacktoolTest, NoArgumentsPrintsTheMagicEntryOfMagicFlt) {
  const struct {
    std::string text;
    uint32_t flags;
    std::string out;
  } cases[] = {
      {"Hello\nWorld\n", 0, "Hello\n\nWorld\n\n"},  // plain lines keep their line feed
      {"Hello\nWorld\n", 1, "Hello\nWorld\n"},      // complemented ones lose it
      {"Hello\n\nWorld", 1, "Hello\n\nWorld\n"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    WriteFile("magic.flt", EncodePack({{"a", "other"}, {"magic\\banish.mgc", c.text, c.flags}, {"z", "z"}}));
    const Result r = Run({});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
  }
  fs::remove("magic.flt");
  const Result missing = Run({});
  // A missing magic.flt still exits with 0, whereas the same failure under dump exits with 1.
  EXPECT_EQ(missing.out, "Error opening file\n");
  EXPECT_EQ(missing.exit, 0);
}

// With no entry name, dump prints magic\banish.mgc. NOTES.TXT finds notes.txt, so the name lookup
// ignores case. A missing entry and a missing pack both exit with 1.
TEST_F(PacktoolTest, DumpPrintsTheNamedEntry) {
  WriteFile("p.pak", EncodePack({{"magic\\banish.mgc", "spell\n"}, {"notes.txt", "one\ntwo", 1}}));
  Result r = Run({"dump", "p.pak"});
  EXPECT_EQ(r.out, "spell\n\n");
  EXPECT_EQ(r.exit, 0);
  r = Run({"dump", "p.pak", "NOTES.TXT"});
  EXPECT_EQ(r.out, "one\ntwo\n");
  EXPECT_EQ(r.exit, 0);
  r = Run({"dump", "p.pak", "missing"});
  EXPECT_EQ(r.out, "Error opening file\n");
  EXPECT_EQ(r.exit, 1);
  r = Run({"dump", "none.pak"});
  EXPECT_EQ(r.out, "Error opening file\n");
  EXPECT_EQ(r.exit, 1);
}

TEST_F(PacktoolTest, DumpOfAPackWhoseEntryLiesPastItsEndFailsAndReturns) {
  Bytes b = EncodePack({{"magic\\banish.mgc", "line\n"}});
  // Cutting off two bytes leaves the entry's offset plus size pointing past the end of the file.
  b.resize(b.size() - 2);
  WriteFile("magic.flt", b);
  Result r = Run({"dump", "magic.flt"});
  EXPECT_EQ(r.out, "Error opening file\n");
  EXPECT_EQ(r.exit, 1);
  r = Run({});
  EXPECT_EQ(r.out, "Error opening file\n");
  EXPECT_EQ(r.exit, 0);
}

// Each case gets exit code 2, an empty standard output and exactly one line on standard error. The
// line feed found first must be the last character, and rfind(…, 0) == 0 checks the prefix.
TEST_F(PacktoolTest, BadArgumentsPrintOneUsageLineOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {"frob"},         {"dump"},           {"dump", "a", "b", "c"}, {"compile"},
      {"compile", "a"}, {"compile", "a", "b", "c"}, {"compile", "-x", "a", "b"},
      {"compile", "a", "b", "-p"}, {"-s"},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.exit, 2) << args[0];
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind("usage: packtool", 0), 0u) << r.err;
  }
}

// Help is a success, so it goes to standard output and exits with 0; it must show the compile
// syntax with both option spellings.
TEST_F(PacktoolTest, HelpGoesToStandardOutput) {
  for (const char* flag : {"-h", "--help"}) {
    const Result r = Run({flag});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out.rfind("usage: packtool", 0), 0u);
    EXPECT_NE(r.out.find("compile [-s|--scramble] [-p|--prefix PREFIX] LIST OUT"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
