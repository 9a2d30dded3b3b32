#pragma once
// A fresh working directory for one test, where the plug-in writes its
// configuration file and "debug.lst": entered when made, left and removed
// when destroyed. ScratchDirectoryEnvironment gives a whole test binary one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& name)
      : home_(std::filesystem::current_path()),
        dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path home_, dir_;
};

// One scratch directory for a whole test binary (the plug-in code opens
// "debug.lst" once and keeps it for the process's life): entered before the
// first test, left and removed after the last. `banner`, when given, runs
// once inside it, so that a first log line is out of the way of the tests'.
class ScratchDirectoryEnvironment : public ::testing::Environment {
 public:
  explicit ScratchDirectoryEnvironment(std::string name, void (*banner)() = nullptr)
      : name_(std::move(name)), banner_(banner) {}
  void SetUp() override {
    dir_ = std::make_unique<ScratchDirectory>(name_);
    if (banner_) banner_();
  }
  void TearDown() override { dir_.reset(); }
  std::filesystem::path Path() const { return dir_ ? dir_->Path() : std::filesystem::path(); }

  // Registers one with GoogleTest and answers it.
  static ScratchDirectoryEnvironment* Add(std::string name, void (*banner)() = nullptr) {
    auto* env = new ScratchDirectoryEnvironment(std::move(name), banner);
    ::testing::AddGlobalTestEnvironment(env);
    return env;
  }

 private:
  std::string name_;
  void (*banner_)();
  std::unique_ptr<ScratchDirectory> dir_;
};
