// The plug-in loader refuses what is not a whole plug-in, and says why.
#include <gtest/gtest.h>

#include "morvane_library.h"

namespace {

TEST(PluginLoader, MissingLibraryOrExportIsRefusedWithItsReason) {
  const MorvaneLibrary absent("/nonexistent/libmorva9.so");
  EXPECT_FALSE(absent.Loaded());
  EXPECT_NE(absent.Error().find("libmorva9.so"), std::string::npos) << absent.Error();

  // A shared library that is no plug-in: the first export looked up is missing.
  const MorvaneLibrary other(PLATFORM_LIBRARY);
  EXPECT_FALSE(other.Loaded());
  EXPECT_EQ(other.Error(), "missing export DllMorvaneEndFrame");
}

}  // namespace
