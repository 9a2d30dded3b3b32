// The free lists of the block pool.
#include <array>
#include <cstdint>

#include "RavPool.h"

// Under the address sanitizer a block on a free list is poisoned, so that a
// use after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define RAV_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAV_POOL_ASAN 1
#endif
#endif
#ifdef RAV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define RAV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RAV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RAV_POISON(p, n) ((void)(p), (void)(n))
#define RAV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// Size classes of 16 bytes up to 128, then powers of two up to the largest.
constexpr std::size_t kClasses = 8 + 3;

struct FreeBlock {
  FreeBlock* next;
};

std::array<FreeBlock*, kClasses> FreeLists{};
bool ShutDown = false;  // past the pool's end: blocks go straight back to the heap

std::size_t ClassOf(std::size_t bytes) {
  if (bytes <= 128) return bytes == 0 ? 0 : (bytes - 1) / 16;
  if (bytes <= 256) return 8;
  if (bytes <= 512) return 9;
  return 10;
}

std::size_t ClassSize(std::size_t c) { return c < 8 ? (c + 1) * 16 : std::size_t{256} << (c - 8); }

// Returns the free blocks to the heap when the program ends or the library is
// unloaded; blocks released later (by tables destroyed after this) go to the
// heap at once.
struct Drain {
  ~Drain() {
    ShutDown = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* block = FreeLists[c]) {
        RAV_UNPOISON(block, ClassSize(c));
        FreeLists[c] = block->next;
        ::operator delete(block);
      }
    }
  }
};
Drain TheDrain;
}  // namespace

void* RavPoolAllocate(std::size_t bytes) {
  if (bytes > kRavPoolLargest || ShutDown) return ::operator new(bytes);
  const std::size_t c = ClassOf(bytes);
  if (FreeBlock* block = FreeLists[c]) {
    RAV_UNPOISON(block, ClassSize(c));
    FreeLists[c] = block->next;
    return block;
  }
  return ::operator new(ClassSize(c));
}

void RavPoolRelease(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kRavPoolLargest || ShutDown) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = ClassOf(bytes);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = FreeLists[c];
  FreeLists[c] = b;
  RAV_POISON(block, ClassSize(c));
}
