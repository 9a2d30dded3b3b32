/*
 * Opens the text file, reads its 12-byte header and its table of offset and length pairs, and
 * keeps the file open so GetText can seek to one text at a time. Open resets all state first, so
 * it can be called again. GetText bounds every read by the size taken at open and decodes
 * little-endian 16-bit units.
 */
#include "DialogTextFile.h"

#include <algorithm>

#include "BinaryFileReader.h"
#include "plat/debug_output.h"

namespace tav {

CDialogTextFile::~CDialogTextFile() { Close(); }

void CDialogTextFile::Close() {
  CloseFile(file_);
  file_ = nullptr;
}

bool CDialogTextFile::Open(const std::string& directory) {
  Close();
  table_.clear();
  formatFlag_ = 0;
  dataStart_ = 0;

  const std::string path = directory + "\\dialogtxt.dat";
  file_ = OpenHostFileForReading(path, fileSize_);
  if (!file_) {
    OutputDebugStringA(("Dialog text file missing: " + HostPath(path) + "\n").c_str());
    return false;
  }

  unsigned char head[12];
  if (fileSize_ < sizeof head || !ReadFileBytes(file_, head, sizeof head)) {
    OutputDebugStringA(("Dialog text file damaged: " + HostPath(path) + "\n").c_str());
    return false;
  }
  // The first header word is not used; the format flag and the entry count follow it.
  formatFlag_ = LoadLE32(head + 4);
  const int32_t count = LoadLE32(head + 8);
  if (formatFlag_ != 1) OutputDebugStringA("No unicode dialog file found");

  // Keep the entries that lie wholly in the file; the data starts after the
  // table as announced, so a cut table leaves only texts that cannot be read.
  const uint64_t announced = count > 0 ? static_cast<uint64_t>(count) : 0;
  // For example, a count of 10 in a 52-byte file keeps (52 - 12) / 8 = 5 entries, yet the data
  // starts at 12 + 80 = 92, past the end.
  const uint64_t whole = std::min<uint64_t>(announced, (fileSize_ - sizeof head) / 8);
  std::vector<unsigned char> raw(static_cast<size_t>(whole) * 8);
  if (!ReadFileBytes(file_, raw.data(), raw.size())) raw.clear();
  table_.resize(raw.size() / 8);
  for (size_t i = 0; i < table_.size(); ++i) {
    table_[i].offset = LoadLE32(&raw[i * 8]);
    table_[i].byteLength = LoadLE32(&raw[i * 8 + 4]);
  }
  dataStart_ = sizeof head + announced * 8;
  if (table_.size() < announced) {
    OutputDebugStringA(("Dialog text file damaged: " + HostPath(path) + "\n").c_str());
  }
  return true;
}

size_t CDialogTextFile::GetText(int32_t index, uint16_t* buffer, size_t capacity) {
  if (capacity == 0) return 0;
  buffer[0] = 0;
  if (!file_ || index < 0 || static_cast<size_t>(index) >= table_.size()) return 0;
  const DialogTextEntry& entry = table_[static_cast<size_t>(index)];
  if (entry.byteLength <= 0 || entry.offset < 0) return 0;  // texts lie in the data area
  // An odd length drops its last byte (7 bytes give 3 units), and the cap leaves room for the
  // closing zero.
  const size_t units = std::min<size_t>(static_cast<size_t>(entry.byteLength) / 2, capacity - 1);
  const uint64_t start = dataStart_ + static_cast<uint64_t>(entry.offset);  // 64-bit: no wrap
  if (start + units * 2 > fileSize_) return 0;
  scratch_.resize(units * 2);
  if (fseeko(file_, static_cast<off_t>(start), SEEK_SET) != 0) return 0;
  if (units && !ReadFileBytes(file_, scratch_.data(), scratch_.size())) return 0;
  // Stored units are raised by one.
  for (size_t i = 0; i < units; ++i) {
    const uint16_t stored = static_cast<uint16_t>(scratch_[2 * i] | scratch_[2 * i + 1] << 8);
    // For example, a stored 0x0042 gives 0x0041.
    buffer[i] = static_cast<uint16_t>(stored - 1);
  }
  buffer[units] = 0;
  return units;
}

}  // namespace tav
