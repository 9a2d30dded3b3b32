#pragma once
// A folder of one test's own: made fresh, under a unique name, below the
// temporary folder ($TMPDIR, or /tmp when it is not set), entered as the
// working directory when asked, and removed with everything in it when the
// object goes (the old working directory restored first). The tests, the
// benchmarks and the fuzz targets all make their scratch folders here; it
// needs no test framework. A folder that cannot be made or entered throws.
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The working directory moved into a folder while the object lives, and back
// when it goes. A fuzz target whose library works in the working directory
// enters its scratch folder this way for each input alone: between inputs
// libFuzzer reads and writes the paths it was given (the corpus, the failing
// inputs), which mean what they meant when it started.
class EnteredFolder {
 public:
  explicit EnteredFolder(const std::filesystem::path& folder) : home_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~EnteredFolder() {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
  }
  EnteredFolder(const EnteredFolder&) = delete;
  EnteredFolder& operator=(const EnteredFolder&) = delete;

 private:
  std::filesystem::path home_;
};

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
    if (cwd == kEnter) entered_.emplace(path_);
  }
  ~ScratchFolder() {
    entered_.reset();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::optional<EnteredFolder> entered_;
};
