#pragma once
// A folder of one test's own: made fresh, under a unique name, below the
// temporary folder ($TMPDIR, or /tmp when it is not set), entered as the
// working directory when asked, and removed with everything in it when the
// object goes (the old working directory restored first). The tests, the
// benchmarks and the fuzz targets all make their scratch folders here; it
// needs no test framework. A folder that cannot be made throws.
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  enum WorkingDirectory { kStay, kEnter };

  explicit ScratchFolder(const std::string& stem, WorkingDirectory cwd = kStay) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/" + stem + "_XXXXXX";
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder in " + base);
    path_ = pattern;
    if (cwd == kEnter) {
      home_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!home_.empty()) std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path home_, path_;
};
