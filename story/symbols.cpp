// HashName, the type table and the TAV object table.
#include "RavLog.h"
#include "RavSmartBuf.h"
#include "RavSymbols.h"

// Folds each byte into h as h = (h % 4294967) * 129 + c; the remainder keeps the product below
// 2^32, so only adding c can wrap. Example: "ab" gives 97, then 97 * 129 + 98 = 12611, and "AB"
// gives the same because the OR with 0x20 turns 0x41 into 0x61. A null or empty text hashes to 0.
std::uint32_t HashName(const char* text) {
  std::uint32_t h = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    // The byte is sign-extended before the OR: bytes 128-255 add a negative amount.
    std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p))) | 0x20u;
    h = (h % 4294967u) * 129u + c;
  }
  return h;
}

// A null name becomes the empty name, so null and "" share one key.
CRavHashKey CRavTypeTable::MakeKey(const char* name) { return {HashName(name), name ? name : ""}; }

void CRavTypeTable::Insert(const char* name, std::int32_t id) {
  CRavHashKey key = MakeKey(name);
  // The bucket is picked by hash modulo the bucket count, so buckets_ must hold at least one
  // bucket.
  auto& bucket = buckets_[key.hash % buckets_.size()];
  auto it = bucket.find(key.name);
  // Re-inserting a name replaces its entry, so count_ ends unchanged.
  if (it != bucket.end()) {
    // The old id keeps its index entry only while another name still holds it.
    std::int32_t old = it->second;
    bucket.erase(it);
    --count_;
    auto idIt = ids_.find(old);
    if (idIt != ids_.end() && idIt->second == key.name) ids_.erase(idIt);
  }
  bucket.emplace(key.name, id);
  ++count_;
  // ids_ keeps the last name inserted for an id, so NameOf and IsIdDefined see only that name.
  ids_[id] = key.name;
}

std::int32_t CRavTypeTable::FindId(const char* name) const {
  CRavHashKey key = MakeKey(name);
  const auto& bucket = buckets_[key.hash % buckets_.size()];
  auto it = bucket.find(key.name);
  // 0 means not found, which TypeIdWithReport reports as undefined; an id stored as 0 looks the
  // same.
  return it == bucket.end() ? 0 : it->second;
}

std::int32_t CRavTypeTable::TypeIdWithReport(const char* name) const {
  std::int32_t id = FindId(name);
  if (id == 0) {
    char text[1200];
    RavFormat(text, sizeof text, "type_id of '%s' is undefined", name ? name : "");
    CompileError(text);
  }
  return id;
}

bool CRavTypeTable::IsIdDefined(std::int32_t id) const { return ids_.count(id) != 0; }

const char* CRavTypeTable::NameOf(std::int32_t id) const {
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second.c_str();
}

void CRavTypeTable::Clear() {
  for (auto& b : buckets_) b.clear();
  ids_.clear();
  count_ = 0;
}

CRavObjectDef::CRavObjectDef(const char* n) : name(n ? n : "") {}

bool CRavObjectDef::Save(CRavSmartBuf& buf) const {
  return buf.WriteString(name.c_str()) && buf.WriteU8(type) && buf.WriteU32(key1) &&
         buf.WriteU32(key2) && buf.WriteU32(key3) && buf.WriteU32(key4);
}

// Every field is read even after one fails, because each read is evaluated before ok; the handle
// is not in the record and is reset to 0, to be set again through SetHandle.
bool CRavObjectDef::Load(CRavSmartBuf& buf) {
  bool ok = true;
  std::string text;
  if (buf.ReadString(text)) name = text;
  else ok = false;
  ok = buf.ReadU8(type) && ok;
  ok = buf.ReadU32(key1) && ok;
  ok = buf.ReadU32(key2) && ok;
  ok = buf.ReadU32(key3) && ok;
  ok = buf.ReadU32(key4) && ok;
  handle = 0;
  if (!ok) StoryFileError = true;
  return ok;
}

CRavHashKey CRavObjectTable::MakeKey(const char* name) { return {HashName(name), name ? name : ""}; }

bool CRavObjectTable::SetHandle(std::uint32_t handle, CRavObjectDef* object) {
  // A handle belongs to one object: a taken one is refused and reported with both names through
  // ErrorMessage (and logged under debug trace), and the object's handle is left as it was.
  if (CRavObjectDef* holder = FindByHandle(handle)) {
    CRavLogLine line;
    line.Format("Ravelo: %s: object handle 0x%08x already in use by %s.",
              object->name.c_str(), handle, holder->name.c_str());
    if (FlagSet(OptionDebugTrace)) WriteLog(line.Text());
    ErrorMessage(line.Text());
    return false;
  }
  AddHandle(handle, object);
  object->handle = handle;
  return true;
}
