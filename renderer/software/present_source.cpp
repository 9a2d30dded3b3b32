// Full screen without a flip chain, the back buffer's part under the client
// area is what reaches the screen.
#include "DirectDrawDevice.h"

const RECT* FullScreenPresentSource(const RECT* clientOnScreen) { return clientOnScreen; }
