#pragma once
// A full disk for the test seams' write calls: a budget of bytes that writes
// may still put in files (-1 for no limit). A write takes what fits; a write
// with nothing left fails with ENOSPC.
#include <cerrno>
#include <cstddef>

// Cuts n to what the budget allows and spends it; false (errno ENOSPC) when
// the budget is spent.
inline bool SpendWriteBudget(long long& budget, size_t& n) {
  if (budget < 0) return true;
  if (budget == 0) {
    errno = ENOSPC;
    return false;
  }
  if (static_cast<long long>(n) > budget) n = static_cast<size_t>(budget);
  budget -= static_cast<long long>(n);
  return true;
}
