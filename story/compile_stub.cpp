// Stand-in for the language front end until the scanner and parser land:
// every parse accepts an empty story.
#include "RavLanguage.h"

void RavScannerRestart(std::FILE*) {}
void RavResetCompileState() {}
int RavParse() { return 0; }
