// The 52-byte configuration record and its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "MorvaneConfig.h"
#include "MorvaneState.h"
#include "access_list.h"
#include "file_seam.h"
#include "frame_unit_env.h"
#include "user_namespace.h"

namespace {

// The defaults of this plug-in as the file stores them, byte for byte.
const std::vector<uint8_t> kDefaultBytes = {
    0x02, 0x00, 0x00, 0x00,  // Main 2
    0x00, 0x00, 0x00, 0x00,  // Dev 0
    0xFF, 0xFF, 0xFF, 0xFF,  // SubDevice -1
    0x80, 0x02, 0x00, 0x00,  // ResX 640
    0xE0, 0x01, 0x00, 0x00,  // ResY 480
    0x01, 0x00, 0x00, 0x00,  // Fullscreen 1
    0x00, 0x00, 0x80, 0x3F,  // Gamma 1.0f
    0x00, 0x00, 0x00, 0x00,  // Dark 0
    0x04, 0x00, 0x00, 0x00,  // Sampling 4
    0x01, 0x00, 0x00, 0x00,  // Tracing 1
    0x00, 0x00, 0x00, 0x00,  // DoubleBufferTextures 0
    0x00, 0x00, 0x00, 0x00,  // ForceSystemUpload 0
    0x00, 0x00, 0x00, 0x00,  // UseAlphaBit 0
};

// Creates or truncates the file and writes the bytes as given; a failed write is not reported, so
// the later read decides the test.
void WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A frame whose configuration SaveConfiguration writes: one device, one
// mode, 800 x 600.
void UseSavableConfiguration() {
  // Static because g_Frame.lists.modes keeps pointing at it after this function returns.
  static int32_t kMode[2] = {640, 480};
  g_Frame.lists.deviceCount = 1;
  g_Frame.lists.modeCount = 1;
  g_Frame.lists.modes = kMode;
  // Starting from the defaults and then setting 800 x 600 makes a saved file tell itself apart
  // from the 640 x 480 that the default bytes hold.
  g_Frame.current = MorvaneDefaultConfiguration();
  g_Frame.current.ResX = 800;
  g_Frame.current.ResY = 600;
}

}  // namespace

TEST(FrameConfiguration, DefaultsEncodeToTheFileBytes) {
  // kDefaultBytes has 13 fields of 4 bytes, 52 in all, so this checks both the little-endian
  // layout and the record's size.
  uint8_t bytes[kConfigurationFileSize];
  EncodeConfiguration(MorvaneDefaultConfiguration(), bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kConfigurationFileSize), kDefaultBytes);
  EXPECT_STREQ(kMorvaneConfigurationFile, "morvane-directx.cfg");
}

TEST(FrameConfiguration, DecodeReadsEveryFieldAtItsOffset) {
  uint8_t bytes[kConfigurationFileSize];
  // Every byte of field k gets k + 1, so a field read at the wrong offset shows its neighbour's
  // number: ResX, at bytes 12 to 15, must read 0x04040404.
  for (size_t i = 0; i < kConfigurationFileSize; ++i) bytes[i] = static_cast<uint8_t>(i / 4 + 1);
  // Offset 24 is Gamma, a float, so it gets a real value instead of the repeated pattern.
  bytes[24] = 0x00, bytes[25] = 0x00, bytes[26] = 0x20, bytes[27] = 0xC0;  // -2.5f
  const Configuration c = DecodeConfiguration(bytes);
  EXPECT_EQ(c.Main, 0x01010101);
  EXPECT_EQ(c.Dev, 0x02020202);
  EXPECT_EQ(c.SubDevice, 0x03030303);
  EXPECT_EQ(c.ResX, 0x04040404);
  EXPECT_EQ(c.ResY, 0x05050505);
  EXPECT_EQ(c.Fullscreen, 0x06060606);
  EXPECT_EQ(c.Gamma, -2.5f);
  EXPECT_EQ(c.Dark, 0x08080808);
  EXPECT_EQ(c.Sampling, 0x09090909);
  EXPECT_EQ(c.Tracing, 0x0A0A0A0A);
  EXPECT_EQ(c.DoubleBufferTextures, 0x0B0B0B0B);
  EXPECT_EQ(c.ForceSystemUpload, 0x0C0C0C0C);
  EXPECT_EQ(c.UseAlphaBit, 0x0D0D0D0D);
}

TEST(FrameConfiguration, OnlyAFileOfExactly52BytesIsRead) {
  // A refused file must leave the configuration as it was handed in; the check below relies on the
  // unset ResX being -1.
  const Configuration untouched = UnsetConfiguration();
  // Sizes around 52: empty, one field, one byte short, one byte over, and twice the record, each
  // cut from or padded beyond the default bytes.
  for (size_t size : {size_t{0}, size_t{4}, size_t{51}, size_t{53}, size_t{104}}) {
    std::vector<uint8_t> bytes = kDefaultBytes;
    bytes.resize(size, 0);
    WriteBytes("size.cfg", bytes);
    Configuration c = untouched;
    EXPECT_FALSE(ReadConfigurationFile("size.cfg", &c)) << size;
    EXPECT_EQ(c.ResX, -1) << size;
  }
  Configuration c = untouched;
  // A missing file is refused the same way, before the valid file is read.
  EXPECT_FALSE(ReadConfigurationFile("missing.cfg", &c));
  WriteBytes("size.cfg", kDefaultBytes);
  ASSERT_TRUE(ReadConfigurationFile("size.cfg", &c));
  EXPECT_EQ(c.ResX, 640);
  EXPECT_EQ(c.Gamma, 1.0f);
}

TEST(FrameConfiguration, LoadLogsEveryField) {
  std::vector<uint8_t> bytes = kDefaultBytes;
  // 1.4f replaces the default 1.0f so that the logged gamma shows the %f form "1.400000".
  bytes[24] = 0x33, bytes[25] = 0x33, bytes[26] = 0xB3, bytes[27] = 0x3F;  // 1.4f
  WriteBytes(kMorvaneConfigurationFile, bytes);
  Configuration c{};
  ASSERT_EQ(LoadConfiguration(&c), 1);
  std::vector<std::string> lines = FrameLogLines();
  ASSERT_GE(lines.size(), 13u);
  // The log keeps the banner and lines from earlier tests, so only the last 13 lines are compared.
  lines.erase(lines.begin(), lines.end() - 13);
  EXPECT_EQ(lines, (std::vector<std::string>{"Loaded Configuration : ", "Main : 2", "Dev : 0", "Sub : -1",
                                             "Res : 640 x 480", "Fullscreen : 1", "Gamma : 1.400000", "Dark : 0",
                                             "Sampling : 4", "Tracing : 1", "DoubleBufferTextures : 0",
                                             "ForceSystemUpload : 0", "UseAlphaBit : 0"}));
}

// A save whose write, close or rename fails keeps the previous file whole and
// leaves no new file beside it; a save that succeeds replaces it.
TEST(FrameConfiguration, AFailedSaveKeepsThePreviousFile) {
  // The frame state is copied so it can be restored at the end for the tests that follow.
  const MorvaneFrameState before = g_Frame;
  UseSavableConfiguration();
  std::vector<uint8_t> old = kDefaultBytes;
  WriteBytes(kMorvaneConfigurationFile, old);
  // A budget of 20 is below the 52-byte record, so the new file can never get the whole record;
  // each other case fails one later step of the replacement.
  for (const MorvaneFileFaults& faults : {MorvaneFileFaults{.writeBudget = 20}, MorvaneFileFaults{.failClose = true},
                                          MorvaneFileFaults{.failSync = true}, MorvaneFileFaults{.failRename = true}}) {
    // The scoped object resets the faults to none at the end of each pass, so the save after the
    // loop runs without any.
    ScopedMorvaneFileFaults scoped(faults);
    SaveConfiguration();
    Configuration c{};
    ASSERT_TRUE(ReadConfigurationFile(kMorvaneConfigurationFile, &c));
    EXPECT_EQ(c.ResX, 640);
    // No new file beside it, whatever its name.
    const std::string prefix = std::string(kMorvaneConfigurationFile) + ".";
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << entry.path();
    }
  }
  // With no faults set, the same save must now replace the file with 800 x 600.
  SaveConfiguration();
  Configuration c{};
  ASSERT_TRUE(ReadConfigurationFile(kMorvaneConfigurationFile, &c));
  EXPECT_EQ(c.ResX, 800);
  EXPECT_EQ(c.ResY, 600);
  g_Frame = before;
}

TEST(FrameConfiguration, ASaveByRootInAUserNamespaceNeverGivesAnUnmappedOwnersFileToWhomTheOverflowIdStandsFor) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may write a user namespace's maps";
  WriteBytes(kMorvaneConfigurationFile, kDefaultBytes);
  const MorvaneFrameState before = g_Frame;
  UseSavableConfiguration();
  const testns::Outcome run = testns::ExpectAnUnmappedOwnerNotGivenAway(kMorvaneConfigurationFile, [] {
    SaveConfiguration();
    return true;
  });
  // The frame is restored before a possible skip, so a skipped run does not leave the savable
  // configuration behind.
  g_Frame = before;
  if (!run.ran) GTEST_SKIP() << run.why;
  Configuration c{};
  ASSERT_TRUE(ReadConfigurationFile(kMorvaneConfigurationFile, &c));
  EXPECT_EQ(c.ResX, 800);
  std::filesystem::remove(kMorvaneConfigurationFile);
}

TEST(FrameConfiguration, ASaveByRootOverAnotherUsersFileKeepsItsAccessList) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteBytes(kMorvaneConfigurationFile, kDefaultBytes);
  // Skipped where the file system keeps no access lists.
  if (!testacl::ShareWithOneNamedWriter(kMorvaneConfigurationFile)) GTEST_SKIP() << testacl::kNoLists;
  const MorvaneFrameState before = g_Frame;
  UseSavableConfiguration();
  SaveConfiguration();
  g_Frame = before;
  Configuration c{};
  ASSERT_TRUE(ReadConfigurationFile(kMorvaneConfigurationFile, &c));
  EXPECT_EQ(c.ResX, 800);
  // The file was rewritten with the new values, yet its named writer must still be on the list.
  testacl::ExpectSharedWithOneNamedWriter(kMorvaneConfigurationFile);
  std::filesystem::remove(kMorvaneConfigurationFile);
}
