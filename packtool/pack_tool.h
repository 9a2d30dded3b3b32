#pragma once
// The pack tool's two routines. Both print to the standard output only.

// The entry the tool prints when it is given no command line.
inline constexpr const char* kDefaultPackEntry = "magic\\banish.mgc";

// Opens the pack and prints the entry line by line; prints "Error opening file"
// when the entry cannot be opened and then returns false.
bool DumpPackEntry(const char* packPath, const char* entryName = kDefaultPackEntry);

// Packs the files named in the list file, one path a line, into outPath; prefix
// (may be null) goes in front of every stored name. Returns false when it
// printed a failure.
bool CompilePackList(const char* listPath, const char* outPath, bool scramble, const char* prefix);
