#pragma once
// Export marker of the platform stand-in library.
#define PLAT_API __attribute__((visibility("default")))
