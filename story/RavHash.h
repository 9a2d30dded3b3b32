#pragma once
// HashName and the common design of the symbol hash tables: a fixed array of
// buckets, each an ordered map by name (the hash only selects the bucket),
// owning its elements, with an optional index by host handle.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "RavEngine.h"

// The engine's 32-bit name hash: h = (h mod 4294967) * 129 + (c | 0x20) over
// the bytes, sign-extended. Letter case falls into the same bucket.
std::uint32_t HashName(const char* text);

struct CRavHashKey {
  std::uint32_t hash = 0;
  std::string name;
};

// Name orders of the buckets.
struct RavExactLess {
  bool operator()(const std::string& a, const std::string& b) const { return a < b; }
};
struct RavCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return RavStricmp(a.c_str(), b.c_str()) < 0;
  }
};

// A table of owned T elements. `Less` orders names inside a bucket.
template <class T, std::size_t N, class Less>
class CRavHashTable {
 public:
  using Bucket = std::map<std::string, T*, Less>;

  CRavHashTable() = default;
  ~CRavHashTable() { Clear(); }
  CRavHashTable(const CRavHashTable&) = delete;
  CRavHashTable& operator=(const CRavHashTable&) = delete;

  static std::size_t BucketOf(std::uint32_t hash) { return hash % N; }

  // Inserts `element` under `key`, deleting an element already held under an
  // equal key (and forgetting its handle).
  void Insert(const CRavHashKey& key, T* element) {
    Bucket& b = buckets_[BucketOf(key.hash)];
    auto it = b.find(key.name);
    if (it != b.end()) {
      if (it->second != element) {
        ForgetHandleOf(it->second);
        delete it->second;
      }
      b.erase(it);
      --count_;
    }
    b.emplace(key.name, element);
    ++count_;
    ++generation_;
  }

  T* Find(const CRavHashKey& key) const {
    const Bucket& b = buckets_[BucketOf(key.hash)];
    auto it = b.find(key.name);
    return it == b.end() ? nullptr : it->second;
  }

  void Clear() {
    for (Bucket& b : buckets_) {
      for (auto& [name, element] : b) delete element;
      b.clear();
    }
    handles_.clear();
    count_ = 0;
    ++generation_;
  }

  std::uint32_t Count() const { return count_; }
  // Changes whenever an element is added, replaced or deleted: a look-up
  // remembered under one generation holds until the next.
  std::uint64_t Generation() const { return generation_; }

  // Host-handle index (object and function tables).
  void ResetHandles() { handles_.clear(); }
  T* FindByHandle(std::uint32_t handle) const {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
  }
  // Adds handle -> element; false (nothing changes) when the handle is held.
  bool AddHandle(std::uint32_t handle, T* element) {
    return handles_.emplace(handle, element).second;
  }

  // Iteration: bucket 0 to N-1, inside a bucket in name order.
  class Iterator {
   public:
    Iterator(const CRavHashTable* table, std::size_t bucket) : table_(table), bucket_(bucket) {
      SkipEmpty();
    }
    T* operator*() const { return it_->second; }
    const std::string& Name() const { return it_->first; }
    Iterator& operator++() {
      ++it_;
      if (it_ == table_->buckets_[bucket_].end()) {
        ++bucket_;
        SkipEmpty();
      }
      return *this;
    }
    bool operator==(const Iterator& o) const {
      return bucket_ == o.bucket_ && (bucket_ == N || it_ == o.it_);
    }
    bool operator!=(const Iterator& o) const { return !(*this == o); }

   private:
    void SkipEmpty() {
      while (bucket_ < N && table_->buckets_[bucket_].empty()) ++bucket_;
      if (bucket_ < N) it_ = table_->buckets_[bucket_].begin();
    }
    const CRavHashTable* table_;
    std::size_t bucket_;
    typename Bucket::const_iterator it_{};
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, N); }

 private:
  void ForgetHandleOf(T* element) {
    for (auto it = handles_.begin(); it != handles_.end();) {
      if (it->second == element) it = handles_.erase(it);
      else ++it;
    }
  }

  std::array<Bucket, N> buckets_;
  std::uint32_t count_ = 0;
  std::uint64_t generation_ = 1;
  std::unordered_map<std::uint32_t, T*> handles_;
};
