// The working directory of the Direct3D unit tests: "debug.lst" is written
// there and stays open for the life of the process.
#include "MorvaneLog.h"
#include "d3d6_support.h"
#include "scratch_dir_support.h"

namespace {

ScratchDirectoryEnvironment* const g_directory = ScratchDirectoryEnvironment::Add("d3d6_unit", [] {
  LogMessage("Direct3D unit tests");  // the banner is out of the way of every test's lines
});

}  // namespace

std::filesystem::path D3D6TestDir() { return g_directory->Path(); }
