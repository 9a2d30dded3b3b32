// The free lists of the block pool: the whole path of a block (RavPool.h
// holds the inline one of the small classes).
#include <cstdint>

#include "RavEngine.h"
#include "RavPool.h"

#ifdef RAV_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define RAV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RAV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RAV_POISON(p, n) ((void)(p), (void)(n))
#define RAV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
using FreeBlock = CRavBlockPool::FreeBlock;
constexpr std::size_t kClasses = CRavBlockPool::kClasses;

// Size classes of 16 bytes up to 128, then powers of two up to the largest.
std::size_t ClassOf(std::size_t bytes) {
  if (bytes <= 128) return bytes == 0 ? 0 : (bytes - 1) / 16;
  if (bytes <= 256) return 8;
  if (bytes <= 512) return 9;
  return 10;
}

std::size_t ClassSize(std::size_t c) { return c < 8 ? (c + 1) * 16 : std::size_t{256} << (c - 8); }
static_assert(kClasses == 11 && kRavPoolLargest == 1024, "the classes end at the largest block");
}  // namespace

void CRavBlockPool::Drain() {
  for (std::size_t c = 0; c < kClasses; ++c) {
    while (FreeBlock* block = freeLists[c]) {
      RAV_UNPOISON(block, ClassSize(c));
      freeLists[c] = block->next;
      ::operator delete(block);
    }
  }
}

// At the program's end or the library's unloading; blocks released later
// (by objects destroyed after the record) go to the heap at once.
CRavBlockPool::~CRavBlockPool() {
  shutDown = true;
  Drain();
}

void* RavPoolAllocateBlock(std::size_t bytes) {
  if (bytes > kRavPoolLargest || RavState.pool.shutDown) return ::operator new(bytes);
  const std::size_t c = ClassOf(bytes);
  if (FreeBlock* block = RavState.pool.freeLists[c]) {
    RAV_UNPOISON(block, ClassSize(c));
    RavState.pool.freeLists[c] = block->next;
    return block;
  }
  return ::operator new(ClassSize(c));
}

void RavPoolReleaseBlock(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kRavPoolLargest || RavState.pool.shutDown) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = ClassOf(bytes);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = RavState.pool.freeLists[c];
  RavState.pool.freeLists[c] = b;
  RAV_POISON(block, ClassSize(c));
}
