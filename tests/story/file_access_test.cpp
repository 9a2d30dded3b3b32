// Paths as a host gives them: '\' between folders reaches the same file as
// '/' for story source, the log, story files and patch files alike.
#include <filesystem>
#include <fstream>

#include "file_support.h"

using namespace filetest;

namespace {

const std::map<std::uint32_t, std::string> kNames = {{10, "Say"}};

const char* const kStory =
    "version \"v1\"\n"
    "event Done((INTEGER)_X) (1,0,0,0)\n"
    "call Say((INTEGER)_X) (10,0,0,0)\n"
    "KB { IF Done(_X) THEN Say(_X); }\n";

class FileAccessTest : public FileTest {
 protected:
  void MakeFolders() {
    for (const char* folder : {"stories", "logs", "saves", "patches"}) std::filesystem::create_directory(Path(folder));
  }
};

TEST_F(FileAccessTest, BackslashPathsReachTheFilesInFolders) {
  MakeFolders();
  WriteText("stories/quest.txt", kStory);
  WriteText("patches/patch.txt", "INIT { Say(42); }\n");
  TheHost().names = kNames;
  // Relative paths: the working directory is the test's folder.
  ASSERT_TRUE(Ravelo.OpenLogFile("logs\\story.log", "w"));
  ASSERT_TRUE(Ravelo.Compile("stories\\quest.txt", "r"));
  ASSERT_TRUE(Ravelo.InitGame());
  std::string saved = "saves\\game.sav";
  ASSERT_TRUE(Ravelo.Save(saved.data()));
  EXPECT_TRUE(std::filesystem::exists(Path("saves/game.sav")));
  Ravelo.DeleteAllData();
  ASSERT_TRUE(Ravelo.Load(saved.data()));
  TheHost().calls.clear();
  ASSERT_TRUE(Fire(1, 7));
  ASSERT_TRUE(Ravelo.ApplyPatchFile("patches\\patch.txt", "r"));
  EXPECT_EQ(Take(), (Calls{"Say(7)", "Say(42)"}));
  Ravelo.CloseLogFile();
  const std::string log = Bytes("logs/story.log");
  EXPECT_NE(log.find("### Compile(\"stories\\quest.txt\",\"r\")"), std::string::npos) << log;
  EXPECT_NE(log.find("### Applying patch file patches\\patch.txt."), std::string::npos) << log;
  // No file named with a backslash was made beside the folders.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
}

}  // namespace
