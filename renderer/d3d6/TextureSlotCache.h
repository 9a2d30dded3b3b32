#pragma once
// Which image each texture of one pool holds, frame by frame. Slot i is
// texture i of the pool. With double buffering the pool is split in two
// halves used in alternate frames, so a texture drawn in one frame is not
// overwritten while the device may still read it in the next.
#include <cstdint>
#include <vector>

class TextureSlotCache {
 public:
  TextureSlotCache(int textures, bool doubleBuffer);

  // The slot holding (key, subkey), or the slot it is to be uploaded into
  // (needsUpload 1). -1 for a null key or a pool without textures.
  int Lookup(const void* key, int32_t subkey, int* needsUpload);
  void EndOfFrame();
  // Drops every record of `key`, whatever its subkey.
  void Forget(const void* key);
  void Clear();
  void Free();

  int ActiveCount() const { return active_; }
  int HalfStart() const { return halfStart_; }

 private:
  struct Record {
    const void* key;
    int32_t subkey;
  };
  int active_;
  bool doubleBuffer_;
  std::vector<int32_t> used_;
  std::vector<Record> records_;
  int halfStart_ = 0;
};
