#pragma once
// Token values of the story-language scanner and the slots the parser's
// actions share with it. One set per process: compiling is single-threaded.
#include <cstdint>
#include <cstdio>
#include <string>

#include "RavEngine.h"

namespace ravlang {

constexpr int kTextSlotSize = 1024;  // 1023 characters and the terminator

struct TokenValues {
  int32_t integer = 0;             // integer literal
  float real = 0.0f;               // real literal
  char string[kTextSlotSize] = {}; // string literal, without its quotes
  char ident[kTextSlotSize] = {};  // identifier
  char variable[kTextSlotSize] = {};  // variable, without the leading '_'
  // Filled by the parser: the name of the call whose bracket was just read,
  // the type of the object being declared and the four numbers of a key list.
  char functionName[kTextSlotSize] = {};
  int32_t objectType = 0;
  int32_t keys[4] = {0, 0, 0, 0};
  // A literal of the merge file's own form (read only while Merge replays
  // that file): its whole text, and the slot (string or identifier) that
  // holds it cut like any token's text. A token written into that slot
  // afterwards ends it.
  std::string mergeText;
  const char* mergeSlot = nullptr;
};

extern TokenValues& Tokens;

// Copies `text` into a slot, cut to 1023 characters.
void CopyToSlot(char* slot, const char* text);

// The text of a string or identifier slot: a merge-file literal's whole
// text, else the slot itself.
const char* WholeText(const char* slot);

// The text of the token just scanned ("" at the end of the input).
const char* CurrentTokenText();

// Next token code (0 at the end of the input).
int NextToken();

// Points the scanner at `source`, dropping anything buffered.
void RestartScanner(std::FILE* source);

// Frees the scanner's buffers (they are made again on the next restart).
void ReleaseScanner();

}  // namespace ravlang
