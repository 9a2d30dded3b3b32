// The sample host: runs every registered demo step in order.
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "host.h"

namespace {
// A function-local static, so registrars in other files, which run during static initialization in
// no set order, always find the map built. Keyed by order, so steps run in ascending order: pack
// (10), conversation (30), renderer (40).
std::map<int, HostStepEntry>& Steps() {
  static std::map<int, HostStepEntry> steps;
  return steps;
}

int Usage() {
  std::fprintf(stderr, "usage: samplehost --bin BUILD_DIR --data DATA_DIR --out OUT_DIR\n");
  return 2;
}
}  // namespace

HostStepRegistrar::HostStepRegistrar(int order, const char* name, HostStep run) {
  // A second step registered with the same order replaces the first.
  Steps()[order] = {name, run};
}

std::filesystem::path FindLibrary(const HostContext& ctx, const std::string& name) {
  const std::string file = "lib" + name + ".so";
  std::error_code ec;
  // Failures such as a missing folder end the search through ec instead of throwing; the first
  // match found wins, and an empty path means none.
  for (auto it = std::filesystem::recursive_directory_iterator(ctx.bin, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == file) return std::filesystem::absolute(it->path());
  }
  return {};
}

int main(int argc, char** argv) {
  HostContext ctx{".", "host/data", "out"};
  for (int i = 1; i < argc; ++i) {
    // A flag given last with no value, or any unknown argument, ends in usage and exit code 2.
    if (i + 1 < argc && !std::strcmp(argv[i], "--bin")) ctx.bin = argv[++i];
    else if (i + 1 < argc && !std::strcmp(argv[i], "--data")) ctx.data = argv[++i];
    else if (i + 1 < argc && !std::strcmp(argv[i], "--out")) ctx.out = argv[++i];
    else return Usage();
  }
  std::filesystem::create_directories(ctx.out);
  // Absolute paths stay valid after steps change the current folder, as WithPlugin does.
  ctx.bin = std::filesystem::absolute(ctx.bin);
  ctx.data = std::filesystem::absolute(ctx.data);
  ctx.out = std::filesystem::absolute(ctx.out);

  int failed = 0;
  for (const auto& [order, step] : Steps()) {
    std::printf("== %s\n", step.name);
    std::fflush(stdout);
    // A failed step does not stop later ones; any failure makes the exit code 1.
    if (!step.run(ctx)) {
      std::printf("-- %s failed\n", step.name);
      ++failed;
    }
  }
  std::printf("Outputs are in %s\n", ctx.out.c_str());
  return failed ? 1 : 0;
}
