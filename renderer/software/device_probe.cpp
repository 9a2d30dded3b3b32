// Nothing is asked of the device: the layers draw with the processor alone
// and never make a surface of their own.
#include "DevicePart.h"

DevicePart* ProbeDevicePart() { return nullptr; }
