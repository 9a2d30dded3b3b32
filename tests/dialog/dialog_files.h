#pragma once
// Builds dialog files byte by byte from their layouts (the design note
// TavDialogSystem/README.md, "The files"), so the tests state their input
// plainly instead of shipping opaque binaries.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "scratch_folder.h"

namespace dialogtest {

using Bytes = std::vector<unsigned char>;

inline void Put32(Bytes& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void PutList(Bytes& out, const std::vector<int32_t>& values) {
  Put32(out, static_cast<int32_t>(values.size()));
  for (int32_t v : values) Put32(out, v);
}

// One node record of "dialogs.tav", field for field.
struct NodeRecord {
  int32_t id = 0;
  int32_t textIndex = 0;
  int32_t active = 0;
  std::string sound{};  // stored bytes, zeros included
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  std::vector<int32_t> requireTrue{};
  std::vector<int32_t> requireFalse{};
  std::vector<int32_t> setTrue{};
  std::vector<int32_t> setFalse{};
  int32_t clearsQuestions = 0;
  int32_t once = 0;
  int32_t priority = 0;
  int32_t order = 0;
  int32_t enabled = 1;
  std::vector<std::pair<int32_t, int32_t>> actions{};  // (type, target)
};

// One dialog record of "dialogs.tav": its id, then its node records in order.
struct DialogRecord {
  int32_t id = 0;
  std::vector<NodeRecord> nodes{};
};

inline void PutNode(Bytes& out, const NodeRecord& n) {
  Put32(out, n.id);
  Put32(out, n.textIndex);
  Put32(out, n.active);
  Put32(out, static_cast<int32_t>(n.sound.size()));
  out.insert(out.end(), n.sound.begin(), n.sound.end());
  Put32(out, n.reserved1);
  Put32(out, n.reserved2);
  PutList(out, n.requireTrue);
  PutList(out, n.requireFalse);
  PutList(out, n.setTrue);
  PutList(out, n.setFalse);
  Put32(out, n.clearsQuestions);
  Put32(out, n.once);
  Put32(out, n.priority);
  Put32(out, n.order);
  Put32(out, n.enabled);
  Put32(out, static_cast<int32_t>(n.actions.size()));
  for (const auto& [type, target] : n.actions) {
    Put32(out, type);
    Put32(out, target);
  }
}

inline Bytes DialogsFile(const std::vector<DialogRecord>& dialogs) {
  Bytes out;
  Put32(out, 0x1234);  // header
  Put32(out, 7);       // reserved
  Put32(out, 8);       // reserved
  Put32(out, static_cast<int32_t>(dialogs.size()));
  for (const DialogRecord& d : dialogs) {
    Put32(out, d.id);
    Put32(out, static_cast<int32_t>(d.nodes.size()));
    for (const NodeRecord& n : d.nodes) PutNode(out, n);
  }
  return out;
}

// "dialogtxt.dat" with text i at table entry i. The texts are stored in the
// data area in reverse order, so offsets never follow the index order.
inline Bytes TextFile(const std::vector<std::u16string>& texts, int32_t formatFlag = 1) {
  Bytes data;
  std::vector<std::pair<int32_t, int32_t>> table(texts.size());
  for (size_t k = texts.size(); k-- > 0;) {
    table[k] = {static_cast<int32_t>(data.size()), static_cast<int32_t>(texts[k].size() * 2)};
    for (char16_t c : texts[k]) {
      const uint16_t stored = static_cast<uint16_t>(c + 1);
      data.push_back(static_cast<unsigned char>(stored & 0xFF));
      data.push_back(static_cast<unsigned char>(stored >> 8));
    }
  }
  Bytes out;
  Put32(out, 0x5678);  // header
  Put32(out, formatFlag);
  Put32(out, static_cast<int32_t>(texts.size()));
  for (const auto& [offset, length] : table) {
    Put32(out, offset);
    Put32(out, length);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline std::u16string Units(const uint16_t* text) {
  std::u16string s;
  for (; text && *text; ++text) s.push_back(static_cast<char16_t>(*text));
  return s;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A scratch folder with the dialog files written into it.
class TempDir : public ScratchFolder {
 public:
  TempDir() : ScratchFolder("dialogtest") {}
  const std::filesystem::path& path() const { return Path(); }

  void WriteDialogs(const std::vector<DialogRecord>& dialogs, const std::vector<std::u16string>& texts,
                    int32_t formatFlag = 1) const {
    WriteFile(Path() / "dialogs.tav", DialogsFile(dialogs));
    WriteFile(Path() / "dialogtxt.dat", TextFile(texts, formatFlag));
  }
};

}  // namespace dialogtest
