#pragma once
// The boundary between the engine's operations (CRavelo::Compile and the patch
// runner) and the story-language front end: the generated scanner and parser
// with the compile driver behind them.
#include <cstdio>

// Points the scanner at `source` and drops whatever it had buffered.
void RavScannerRestart(std::FILE* source);
// Frees the scanner's state (made again by the next restart).
void RavReleaseScanner();
// Resets the compile driver's per-parse state before a pass.
void RavResetCompileState();
// Parses the whole source once; 0 when the parser accepted it.
int RavParse();
