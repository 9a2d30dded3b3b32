// The reference device part (LayerDevicePart.h), copied into each layer.
#include <new>

#include "DevicePart.h"
#include "LayerDevicePart.h"

DevicePart* CopyDevicePart(const DevicePart* from) { return from ? new (std::nothrow) DevicePart(*from) : nullptr; }

void FreeDevicePart(DevicePart* part) { delete part; }
