#pragma once
// Recycled memory for the small blocks a fact makes on its way through the
// network: the values of rows and tokens, host arguments as parameters.
// Blocks up to kLargest bytes come from free lists by size class and go back
// to them; larger ones go to the heap. The engine runs on one thread, and so
// does its pool. The lists only grow to the most blocks ever live at once.
#include <cstddef>
#include <new>

inline constexpr std::size_t kRavPoolLargest = 1024;

void* RavPoolAllocate(std::size_t bytes);
void RavPoolRelease(void* block, std::size_t bytes) noexcept;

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
