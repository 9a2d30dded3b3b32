// Reading entries from a pack against reading the same loose files:
//  - open by name and read whole, for each of 2,000 small files;
//  - sequential reads of one large file in chunks, through a handle and fread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pack_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 2000;
constexpr size_t kBigSize = 32u << 20;

// The sample files and their packs, made once in a temporary folder.
struct Fixture {
  fs::path dir;
  std::vector<std::string> names;  // paths relative to dir, also the entry names
  size_t totalBytes = 0;

  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pack_bench.XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    const fs::path old = fs::current_path();
    fs::current_path(dir);

    uint32_t seed = 12345;
    std::vector<char> data(kBigSize);
    for (char& c : data) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    CPackFileList small;
    for (int i = 0; i < kFileCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.dat", i);
      const size_t size = 256 + (size_t(i) * 2654435761u) % 8192;  // 256 B .. 8.2 KiB
      Write(name, data.data() + i, size);
      if (!small.AddFile(name)) std::abort();
      names.push_back(name);
      totalBytes += size;
    }
    Write("big.dat", data.data(), data.size());
    CPackFileList big;
    if (!big.AddFile("big.dat")) std::abort();
    if (!small.WritePack("small.pak", false, nullptr, false) ||
        !big.WritePack("big.pak", false, nullptr, false)) {
      std::abort();
    }
    fs::current_path(old);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void Write(const char* name, const char* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
};

const Fixture& Files() {
  static const Fixture fixture;
  return fixture;
}

void BM_PackOpenByNameReadAll(benchmark::State& state) {
  const Fixture& f = Files();
  CPackFile pack;
  if (!pack.Open(f.Path("small.pak").c_str())) state.SkipWithError("cannot open the pack");
  std::vector<char> buffer(16384);
  for (auto _ : state) {
    for (const std::string& name : f.names) {
      CPackHandle* h = pack.OpenEntry(name.c_str(), "rb");
      while (pack.Read(buffer.data(), 1, buffer.size(), h) > 0) {
      }
      pack.Close(h);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFileCount);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.totalBytes));
}
BENCHMARK(BM_PackOpenByNameReadAll)->Unit(benchmark::kMillisecond);

void BM_LooseFopenReadAll(benchmark::State& state) {
  const Fixture& f = Files();
  std::vector<std::string> paths;
  for (const std::string& name : f.names) paths.push_back(f.Path(name));
  std::vector<char> buffer(16384);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      FILE* file = std::fopen(path.c_str(), "rb");
      while (std::fread(buffer.data(), 1, buffer.size(), file) > 0) {
      }
      std::fclose(file);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFileCount);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.totalBytes));
}
BENCHMARK(BM_LooseFopenReadAll)->Unit(benchmark::kMillisecond);

void BM_PackSequentialRead(benchmark::State& state) {
  const Fixture& f = Files();
  CPackFile pack;
  if (!pack.Open(f.Path("big.pak").c_str())) state.SkipWithError("cannot open the pack");
  CPackHandle* h = pack.OpenEntry("big.dat", "rb");
  std::vector<char> buffer(size_t(state.range(0)));
  for (auto _ : state) {
    pack.Seek(h, 0, SEEK_SET);
    while (pack.Read(buffer.data(), 1, buffer.size(), h) > 0) {
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_PackSequentialRead)->Arg(256)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_FreadSequentialRead(benchmark::State& state) {
  const Fixture& f = Files();
  FILE* file = std::fopen(f.Path("big.dat").c_str(), "rb");
  if (!file) state.SkipWithError("cannot open the file");
  std::vector<char> buffer(size_t(state.range(0)));
  for (auto _ : state) {
    std::rewind(file);
    while (std::fread(buffer.data(), 1, buffer.size(), file) > 0) {
    }
    benchmark::ClobberMemory();
  }
  if (file) std::fclose(file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_FreadSequentialRead)->Arg(256)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
