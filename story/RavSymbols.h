#pragma once
// The object-type table and the TAV object table.
#include <cstdint>
#include <map>
#include <string>

#include "RavEngine.h"
#include "RavHash.h"

class CRavSmartBuf;

// Object types 4-255 by name (exact case), with an index by id.
class CRavTypeTable {
 public:
  static CRavHashKey MakeKey(const char* name);
  // Replaces an entry of the same name.
  void Insert(const char* name, std::int32_t id);
  // 0 when unknown.
  std::int32_t FindId(const char* name) const;
  // Compile error "type_id of '%s' is undefined" and 0 when unknown.
  std::int32_t TypeIdWithReport(const char* name) const;
  bool IsIdDefined(std::int32_t id) const;
  // The name of a defined id, or null.
  const char* NameOf(std::int32_t id) const;
  void Clear();
  std::uint32_t Count() const { return count_; }

 private:
  std::array<std::map<std::string, std::int32_t, RavExactLess>, 1023> buckets_;
  std::map<std::int32_t, std::string> ids_;
  std::uint32_t count_ = 0;
};

// One TAV object of the story.
class CRavObjectDef {
 public:
  explicit CRavObjectDef(const char* name);
  virtual ~CRavObjectDef() = default;

  bool Save(CRavSmartBuf& buf) const;
  // Reads a record; goes on after a failed field and sets StoryFileError.
  bool Load(CRavSmartBuf& buf);

  std::uint32_t key1 = 0, key2 = 0, key3 = 0, key4 = 0;
  std::uint32_t handle = 0;
  std::uint8_t type = 0;
  std::string name;
};

class CRavObjectTable : public CRavHashTable<CRavObjectDef, 1023, RavCaseLess> {
 public:
  static CRavHashKey MakeKey(const char* name);
  CRavObjectDef* Find(const char* name) const { return CRavHashTable::Find(MakeKey(name)); }
  using CRavHashTable::Find;
  // Gives `object` the handle; fails with "Ravelo: %s: object handle 0x%08x
  // already in use by %s." (logged with debug_trace, always reported) when
  // another object, or this one, holds it already.
  bool SetHandle(std::uint32_t handle, CRavObjectDef* object);
};
