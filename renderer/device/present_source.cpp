// Full screen without a flip chain, the whole back buffer goes to the screen.
#include "DirectDrawDevice.h"

const RECT* FullScreenPresentSource(const RECT*) { return nullptr; }
