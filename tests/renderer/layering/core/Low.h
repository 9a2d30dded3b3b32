#pragma once
// The layering check's own case: a core header that reaches up to the frame.
#include "High.h"
