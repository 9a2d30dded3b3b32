#pragma once
// The layering check's own case: a frame header that includes core, as it may.
#include <cstdint>

#include "Low.h"
