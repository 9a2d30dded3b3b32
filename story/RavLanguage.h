#pragma once
// The boundary between the engine's operations (CRavelo::Compile and the patch
// runner) and the story-language front end: the generated scanner and parser
// with the compile driver behind them.
#include <cstdio>
#include <string>

// Points the scanner at `source` and drops whatever it had buffered.
void RavScannerRestart(std::FILE* source);
// While on, the scanner also reads the literal forms that only the merge
// file's writer produces ("@u", or "@s", "@o" or "@r" and hexadecimal
// digits); off, they are the language's own tokens ('@' and an identifier),
// which no story source or patch file accepts. Turned off, it also frees the
// last such literal's text, which may be as long as the merge file.
void RavScannerReadMergeForms(bool on);
// Whether `name` scans back as itself, one identifier token: a letter, then
// letters, digits and underscores, no keyword, at most 1023 characters.
bool RavScansAsIdentifier(const std::string& name);
// Frees the scanner's state (made again by the next restart).
void RavReleaseScanner();
// Resets the compile driver's per-parse state before a pass.
void RavResetCompileState();
// Parses the whole source once; 0 when the parser accepted it.
int RavParse();
