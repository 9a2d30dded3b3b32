#pragma once
// A scratch folder entered as the working directory, where the plug-in writes
// its configuration file and "debug.lst": one per test (ScratchDirectory),
// or one for a whole test binary (ScratchDirectoryEnvironment).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "scratch_folder.h"

class ScratchDirectory : public ScratchFolder {
 public:
  explicit ScratchDirectory(const std::string& name) : ScratchFolder(name, kEnter) {}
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
