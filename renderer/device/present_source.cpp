// Full screen without a flip chain, the whole back buffer goes to the screen.
#include "MorvaneDevice.h"

const RECT* FullScreenPresentSource(const RECT*) { return nullptr; }
