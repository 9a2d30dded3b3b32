#pragma once
// A reference to an element of one of the network's element tables (nodes,
// adaptors, data bases) by its 1-based id; id 0 names no element.
#include <cstdint>

class CRavElementTable;

struct CRavTableRef {
  std::uint32_t id = 0;
  CRavElementTable* table = nullptr;
};
