// Reading entries from a pack against reading the same loose files:
//  - open by name and read whole, for each of 2,000 small files;
//  - open by name only, over packs of 2,000 and 100,000 entries;
//  - sequential reads of one large entry in chunks, through a handle, through
//    a buffered stream (how handles read before) and with read(2);
//  - a pack read back whole: as the writer wrote it, as a stream writing the
//    same bytes lays it out, and as cp copies it;
//  - packing 100,000 small files.
// Large reads warm up first: the first pass over a fresh buffer costs far more
// than the reads themselves on some machines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "bench_turns.h"
#include "pack_file.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 2000;
constexpr size_t kBigSize = 32u << 20;

// The sample files and their packs, made once in a temporary folder.
struct Fixture {
  ScratchFolder folder{"pack_bench"};
  fs::path dir = folder.Path();
  std::vector<std::string> names;  // paths relative to dir, also the entry names
  size_t totalBytes = 0;

  Fixture() {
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
    if (std::system("cp big.pak big-cp.pak") != 0) std::abort();
    WriteLikeAStream("big.pak", "big-stream.pak");
    fs::current_path(old);
  }
  static void Write(const char* name, const char* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // The same bytes written the way a buffered stream writer puts them: the
  // count, the directory, 64 KiB chunks of data, then the directory again.
  static void WriteLikeAStream(const char* from, const char* to) {
    std::vector<char> bytes(fs::file_size(from));
    FILE* in = std::fopen(from, "rb");
    if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) std::abort();
    std::fclose(in);
    const size_t dirEnd = 4 + 16 + std::strlen("big.dat") + 1;
    FILE* out = std::fopen(to, "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, 4, out) == 4 &&
              std::fwrite(bytes.data() + 4, 1, dirEnd - 4, out) == dirEnd - 4;
    for (size_t at = dirEnd; ok && at < bytes.size(); at += 65536) {
      const size_t n = std::min<size_t>(65536, bytes.size() - at);
      ok = std::fwrite(bytes.data() + at, 1, n, out) == n;
    }
    ok = ok && std::fseek(out, 4, SEEK_SET) == 0 && std::fwrite(bytes.data() + 4, 1, dirEnd - 4, out) == dirEnd - 4;
    if (!out || std::fclose(out) != 0 || !ok) std::abort();
  }
};

// 100,000 small files and their pack, for lookups in a large directory and
// the time it takes to pack them.
struct ManyFiles {
  static int Count() { return BenchSmokeRun() ? 2000 : 100000; }
  ScratchFolder folder{"pack_bench_many"};
  fs::path dir = folder.Path();
  std::vector<std::string> names;
  CPackFileList list;

  ManyFiles() {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    for (int i = 0, n = Count(); i < n; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "Item%06d.dat", int((uint64_t(i) * 7919) % n));
      const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::write(fd, name, size_t(i % 24)) != i % 24 || ::close(fd) != 0) std::abort();
      if (!list.AddFile(name)) std::abort();
      names.push_back(name);
    }
    if (!list.WritePack("many.pak", false, nullptr, false)) std::abort();
    fs::current_path(old);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
};

ManyFiles& Many() {
  static ManyFiles fixture;
  return fixture;
}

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
BENCHMARK(BM_PackSequentialRead)->Arg(256)->Arg(4096)->Arg(65536)->MinWarmUpTime(BenchSeconds(0.2))->Unit(benchmark::kMillisecond);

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

// Entry opens by name (names in a shuffled order and another case).
void BM_PackOpenEntry(benchmark::State& state) {
  const bool many = state.range(0) > kFileCount;
  const std::string path = many ? Many().Path("many.pak") : Files().Path("small.pak");
  std::vector<std::string> names = many ? Many().names : Files().names;
  for (std::string& n : names) std::transform(n.begin(), n.end(), n.begin(), ::toupper);
  std::reverse(names.begin(), names.end());
  CPackFile pack;
  if (!pack.Open(path.c_str())) state.SkipWithError("cannot open the pack");
  size_t i = 0;
  for (auto _ : state) {
    CPackHandle* h = pack.OpenEntry(names[i].c_str(), "rb");
    benchmark::DoNotOptimize(h);
    pack.Close(h);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PackOpenEntry)->Arg(kFileCount)->Arg(ManyFiles::Count());

// The big entry's byte range of the pack, read like its handle would: the
// chunk size is the argument, 0 meaning one piece.
struct BigEntry {
  int64_t offset = 0;
  size_t chunk = 0;
  std::vector<char> buffer;
  explicit BigEntry(const benchmark::State& state) {
    CPackFile pack;
    if (pack.Open(Files().Path("big.pak").c_str())) offset = pack.Find("big.dat")->offset;
    chunk = state.range(0) ? size_t(state.range(0)) : kBigSize;
    buffer.assign(chunk, 1);  // touched, so no iteration pays its page faults
  }
};

void BM_ReadSyscallSequentialRead(benchmark::State& state) {
  BigEntry big(state);
  const int fd = ::open(Files().Path("big.pak").c_str(), O_RDONLY);
  for (auto _ : state) {
    ::lseek(fd, big.offset, SEEK_SET);
    for (size_t left = kBigSize; left;) {
      const ssize_t n = ::read(fd, big.buffer.data(), std::min(left, big.chunk));
      if (n <= 0) break;
      left -= size_t(n);
    }
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_ReadSyscallSequentialRead)->Arg(65536)->Arg(0)->MinWarmUpTime(BenchSeconds(0.2))->Unit(benchmark::kMillisecond);

// How handles read before: through the buffered stream that read the directory.
void BM_StdioSequentialRead(benchmark::State& state) {
  BigEntry big(state);
  FILE* file = std::fopen(Files().Path("big.pak").c_str(), "rb");
  for (auto _ : state) {
    fseeko(file, big.offset, SEEK_SET);
    for (size_t left = kBigSize; left;) {
      const size_t n = std::fread(big.buffer.data(), 1, std::min(left, big.chunk), file);
      if (n == 0) break;
      left -= n;
    }
    benchmark::ClobberMemory();
  }
  std::fclose(file);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_StdioSequentialRead)->Arg(65536)->Arg(0)->MinWarmUpTime(BenchSeconds(0.2))->Unit(benchmark::kMillisecond);

void BM_PackSequentialReadWhole(benchmark::State& state) {
  const Fixture& f = Files();
  CPackFile pack;
  if (!pack.Open(f.Path("big.pak").c_str())) state.SkipWithError("cannot open the pack");
  CPackHandle* h = pack.OpenEntry("big.dat", "rb");
  std::vector<char> buffer(kBigSize, 1);  // touched, so no iteration pays its page faults
  for (auto _ : state) {
    pack.Seek(h, 0, SEEK_SET);
    benchmark::DoNotOptimize(pack.Read(buffer.data(), 1, buffer.size(), h));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_PackSequentialReadWhole)->MinWarmUpTime(BenchSeconds(0.2))->Unit(benchmark::kMillisecond);

// A pack read back whole from a fresh Open: 0 as WritePack wrote it, 1 the
// same bytes as a buffered stream writer lays them out, 2 a cp copy.
void BM_PackReadBack(benchmark::State& state) {
  static const char* const kFiles[] = {"big.pak", "big-stream.pak", "big-cp.pak"};
  const std::string path = Files().Path(kFiles[state.range(0)]);
  std::vector<char> buffer(kBigSize, 1);
  for (auto _ : state) {
    CPackFile pack;
    if (!pack.Open(path.c_str())) state.SkipWithError("cannot open the pack");
    CPackHandle* h = pack.OpenEntry("big.dat", "rb");
    benchmark::DoNotOptimize(pack.Read(buffer.data(), 1, buffer.size(), h));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}
BENCHMARK(BM_PackReadBack)->Arg(0)->Arg(1)->Arg(2)->MinWarmUpTime(BenchSeconds(0.2))->Unit(benchmark::kMillisecond);

using turns::RatiosInTurns;

// The big entry read whole through a handle (chunk argument, 0 = one piece),
// against read(2) and a buffered stream over the same byte range.
void BM_PackReadInTurns(benchmark::State& state) {
  BigEntry big(state);
  CPackFile pack;
  if (!pack.Open(Files().Path("big.pak").c_str())) state.SkipWithError("cannot open the pack");
  CPackHandle* h = pack.OpenEntry("big.dat", "rb");
  const int fd = ::open(Files().Path("big.pak").c_str(), O_RDONLY);
  FILE* file = std::fopen(Files().Path("big.pak").c_str(), "rb");
  RatiosInTurns(state, {{"handle",
                         [&] {
                           pack.Seek(h, 0, SEEK_SET);
                           while (pack.Read(big.buffer.data(), 1, big.chunk, h) > 0) {
                           }
                         }},
                        {"read2",
                         [&] {
                           ::lseek(fd, big.offset, SEEK_SET);
                           for (size_t left = kBigSize; left;) {
                             const ssize_t n = ::read(fd, big.buffer.data(), std::min(left, big.chunk));
                             if (n <= 0) break;
                             left -= size_t(n);
                           }
                         }},
                        {"stdio", [&] {
                           fseeko(file, big.offset, SEEK_SET);
                           for (size_t left = kBigSize; left;) {
                             const size_t n = std::fread(big.buffer.data(), 1, std::min(left, big.chunk), file);
                             if (n == 0) break;
                             left -= n;
                           }
                         }}});
  ::close(fd);
  std::fclose(file);
}
BENCHMARK(BM_PackReadInTurns)->Arg(4096)->Arg(65536)->Arg(0)->MinWarmUpTime(BenchSeconds(0.2));

// A pack read back whole from a fresh Open: as WritePack wrote it, against
// the cp copy and the stream-written copy of the same bytes.
void BM_PackReadBackInTurns(benchmark::State& state) {
  std::vector<char> buffer(kBigSize, 1);
  auto readBack = [&](const char* name) {
    return [&buffer, path = Files().Path(name)] {
      CPackFile pack;
      pack.Open(path.c_str());
      benchmark::DoNotOptimize(pack.Read(buffer.data(), 1, buffer.size(), pack.OpenEntry("big.dat", "rb")));
    };
  };
  RatiosInTurns(state, {{"writepack", readBack("big.pak")},
                        {"cp", readBack("big-cp.pak")},
                        {"stream", readBack("big-stream.pak")}});
}
BENCHMARK(BM_PackReadBackInTurns)->MinWarmUpTime(BenchSeconds(0.2));

void BM_WritePack100000Files(benchmark::State& state) {
  ManyFiles& m = Many();
  const std::string out = m.Path("again.pak");
  const fs::path old = fs::current_path();
  fs::current_path(m.dir);
  for (auto _ : state) {
    if (!m.list.WritePack(out.c_str(), false, nullptr, false)) state.SkipWithError("cannot write the pack");
  }
  fs::current_path(old);
  state.SetItemsProcessed(state.iterations() * ManyFiles::Count());
}
BENCHMARK(BM_WritePack100000Files)->Iterations(BenchSmokeRun() ? 1 : 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
