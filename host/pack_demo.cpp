// Pack step: runs the built packtool to pack the sample folder data/pack (as
// listed in its pack.lst) twice, plain and scrambled, then prints the entry
// "magic\banish.mgc" back from each pack.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host.h"

namespace {

namespace fs = std::filesystem;

// Runs program with these arguments in folder dir; true when it exits with 0.
bool RunProgram(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> storage = {program.string()};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path FindPacktool(const HostContext& ctx) {
  for (const fs::path& p : {ctx.bin / "packtool" / "packtool", ctx.bin / "bin" / "packtool", ctx.bin / "packtool"}) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  }
  return {};
}

bool Run(const HostContext& ctx) {
  const fs::path packtool = FindPacktool(ctx);
  if (packtool.empty()) {
    std::printf("packtool not found below %s\n", ctx.bin.c_str());
    return false;
  }
  // The list names its files relative to its own folder.
  const fs::path source = ctx.data / "pack";
  const fs::path plain = ctx.out / "sample.flt";
  const fs::path scrambled = ctx.out / "sample_scrambled.flt";

  bool ok = RunProgram(packtool, {"compile", "pack.lst", plain.string()}, source) &&
            RunProgram(packtool, {"compile", "--scramble", "pack.lst", scrambled.string()}, source);
  if (!ok) return false;
  for (const fs::path& pack : {plain, scrambled}) {
    std::printf("-- magic\\banish.mgc from %s\n", pack.c_str());
    ok = RunProgram(packtool, {"dump", pack.string()}, ctx.out) && ok;
  }
  return ok;
}

HostStepRegistrar reg(10, "pack", &Run);

}  // namespace
