#pragma once
// "dialogtxt.dat": a table of texts kept open while the engine lives; each text
// is read when it is asked for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tav {

struct DialogTextEntry {
  int32_t offset = 0;      // from the data start
  int32_t byteLength = 0;
};

class CDialogTextFile {
 public:
  CDialogTextFile() = default;
  ~CDialogTextFile();
  CDialogTextFile(const CDialogTextFile&) = delete;
  CDialogTextFile& operator=(const CDialogTextFile&) = delete;

  // Opens directory + "\dialogtxt.dat" and reads its table. False when the
  // file is missing or its header is damaged; table entries read in full are
  // kept either way.
  bool Open(const std::string& directory);
  // Fetches text `index` into `buffer` (room for `capacity` units, at least 1):
  // at most capacity - 1 units, then a zero unit. An unknown index or a text
  // that cannot be read in full gives the empty text. Returns the unit count.
  size_t GetText(int32_t index, uint16_t* buffer, size_t capacity);

  int32_t FormatFlag() const { return formatFlag_; }
  size_t EntryCount() const { return table_.size(); }

 private:
  void Close();

  std::FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  int32_t formatFlag_ = 0;
  std::vector<DialogTextEntry> table_;
  uint64_t dataStart_ = 0;
  std::vector<unsigned char> scratch_;
};

}  // namespace tav
