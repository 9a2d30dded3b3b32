// INTERIM: the lit-blitter table is built with the lit span blitters, which
// come later; until then installing it does nothing. Remove this file when
// the real InstallLitBlitters lands.
#include "MorvaneCore.h"

void InstallLitBlitters(int, int, int) {}
