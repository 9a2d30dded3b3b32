#pragma once
// Opening story source (compile and patch runs).
#include <cstdio>

// Opens story source for reading (a host path: '\' separates folders too). Only read modes are accepted: a source is
// never truncated by a mode meant for writing. Without 'b' in the mode the
// source is read as text and each CR before an LF is dropped, so that stories
// written on Windows compile. Null when the file cannot be opened.
std::FILE* RavOpenSource(const char* file, const char* mode);
