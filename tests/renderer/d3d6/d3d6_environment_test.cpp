// The working directory of the Direct3D unit tests: "debug.lst" is written
// there and stays open for the life of the process.
#include <unistd.h>

#include "MorvaneLog.h"
#include "d3d6_support.h"

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

class WorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = fs::current_path();
    g_dir = fs::temp_directory_path() / ("d3d6_unit_" + std::to_string(getpid()));
    fs::remove_all(g_dir);
    fs::create_directories(g_dir);
    fs::current_path(g_dir);
    LogMessage("Direct3D unit tests");  // the banner is out of the way of every test's lines
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(g_dir);
  }

 private:
  fs::path home_;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new WorkingDirectory);

}  // namespace

fs::path D3D6TestDir() { return g_dir; }
