// The display card's blit abilities, probed once per renderer object.
#include <new>

#include "DevicePart.h"
#include "LayerDevicePart.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

// Both abilities stay 0 when there is no DirectDraw object or GetCaps fails, and the part's
// surface stays null.
DevicePart* ProbeDevicePart() {
  HardwareCaps caps{};
  caps.directDraw = g_Frame.directDraw;
  caps.backSurface = g_Frame.back;
  DDCAPS device{};
  device.dwSize = sizeof device;
  if (g_Frame.directDraw && SUCCEEDED(g_Frame.directDraw->GetCaps(&device, nullptr))) {
    caps.canBlit = (device.dwCaps & DDCAPS_BLT) ? 1 : 0;
    // Keyed entity blits need the colour-key capability and source-key blits together; either one
    // alone gives 0.
    caps.canColourKey = (device.dwCaps & DDCAPS_COLORKEY) && (device.dwCKeyCaps & DDCKEYCAPS_SRCBLT) ? 1 : 0;
  }
  if (caps.canBlit) {
    LogMessage("Morvane: Hardware can blit : enabling hw tiles");
    if (caps.canColourKey) LogMessage("Morvane: Hardware can colorkey : enabling hw entities");
  } else {
    LogMessage("Morvane: Hardware can NOT blit : disabling hw support");
  }
  // Returns null on allocation failure instead of throwing, and takes g_Frame.colourKey as it
  // stands at this call.
  return new (std::nothrow) DevicePart{caps, g_Frame.colourKey};
}
