// Each plug-in library as a host sees it: its dynamic symbol table and the
// constant answers of its identification exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Morvane.h"
#include "elf_exports_support.h"
#include "morvane_library.h"
#include "plugin_rows_support.h"

namespace {

class FrameExports : public ::testing::TestWithParam<PluginRow> {};
INSTANTIATE_TEST_SUITE_P(Plugins, FrameExports, EveryPlugin(), RowName());

}  // namespace

TEST_P(FrameExports, LibraryExportsExactlyTheFourteenNames) {
  EXPECT_EQ(ExportedNames(GetParam().library), PluginExportNames());
}

TEST_P(FrameExports, IdentificationDateAndVersions) {
  const MorvaneLibrary lib(GetParam().library);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  EXPECT_STREQ(lib.GetIdentification(), GetParam().identification);
  EXPECT_STREQ(lib.GetDate(), "Feb 18 2002");
  EXPECT_EQ(lib.GetMajorVersion(), 0);
  EXPECT_EQ(lib.GetMinorVersion(), 3);
}
