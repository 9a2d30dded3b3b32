#pragma once
// Recycled memory for the small blocks a fact makes on its way through the
// network: the values of rows and tokens, host arguments as parameters.
// Blocks up to kLargest bytes come from free lists by size class and go back
// to them; larger ones go to the heap. The engine runs on one thread, and so
// does its pool. The lists only grow to the most blocks ever live at once.
#include <cstddef>
#include <new>

#include "RavEngine.h"  // the free lists live in the state record

// Under the address sanitizer a block on a free list is poisoned, so that a
// use after release is still caught; every block then takes the long way.
#if defined(__SANITIZE_ADDRESS__)
#define RAV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAV_POOL_ASAN 1
#endif
#endif

inline constexpr std::size_t kRavPoolLargest = 1024;

// The whole path of a block (every size class, poisoning, the heap).
void* RavPoolAllocateBlock(std::size_t bytes);
void RavPoolReleaseBlock(void* block, std::size_t bytes) noexcept;

// Blocks of 1 to 128 bytes (classes of 16) are taken from and given back to
// their free list inline; everything else takes the whole path.
inline void* RavPoolAllocate(std::size_t bytes) {
#ifndef RAV_POOL_ASAN
  if (bytes - 1 < 128) {
    CRavBlockPool::FreeBlock*& head = RavState.pool.freeLists[(bytes - 1) / 16];
    if (CRavBlockPool::FreeBlock* block = head) {
      head = block->next;
      return block;
    }
  }
#endif
  return RavPoolAllocateBlock(bytes);
}

inline void RavPoolRelease(void* block, std::size_t bytes) noexcept {
#ifndef RAV_POOL_ASAN
  if (block && bytes - 1 < 128 && !RavState.pool.shutDown) {
    auto* b = static_cast<CRavBlockPool::FreeBlock*>(block);
    CRavBlockPool::FreeBlock*& head = RavState.pool.freeLists[(bytes - 1) / 16];
    b->next = head;
    head = b;
    return;
  }
#endif
  RavPoolReleaseBlock(block, bytes);
}

// A standard allocator over the pool, for the containers of values.
template <class T>
struct RavPoolAllocator {
  using value_type = T;
  RavPoolAllocator() = default;
  template <class U>
  RavPoolAllocator(const RavPoolAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(RavPoolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { RavPoolRelease(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const RavPoolAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const RavPoolAllocator<U>&) const { return false; }
};
