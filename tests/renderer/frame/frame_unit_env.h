#pragma once
// The frame's unit tests run in a fresh working directory of their own: the
// configuration file and "debug.lst" live in the working directory, and the
// log stays open for the life of the process.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The working directory of this test process (created by the environment).
std::filesystem::path FrameTestDir();

inline std::vector<std::string> FrameLogLines() {
  std::ifstream in(FrameTestDir() / "debug.lst");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
