#pragma once
// The front end's own parts of the engine's state record: what the generated
// scanner keeps between tokens and what the compile driver keeps within one
// parse. Only the front end and the record itself see them.
#include <cstdint>
#include <string>

#include "RavEngine.h"

class CRavGoal;
class CRavParameter;

struct CRavScannerState {
  void* generated = nullptr;      // the generated scanner's state; made by the first parse
  std::int32_t ruleLine = 0;      // the line of the most recent THEN
  std::int32_t commentDepth = 0;  // nesting of block comments
  bool atEnd = false;             // the scanner read the end of its input
  bool mergeForms = false;        // also reads the merge file's own literal forms
  // A merge-file literal too long for one token, read in runs of digits: its
  // tag, whether a digit was left without its pair, its text as written (the
  // token's text, which a syntax error quotes; emptied when the next token is
  // asked for) and its bytes so far.
  char runTag = 0;
  bool runOdd = false;
  std::string runText;
  std::string runBytes;
};

struct CRavCompileState {
  CRavGoal* goal = nullptr;              // selected by the last Goal(n)
  std::int32_t goalForRules = 0;         // goal of the next rule; 0 = always active
  std::uint8_t mode = 0;                 // 0 normal rules, 1 PROC
  CRavParameter* pendingThis = nullptr;  // "this" of a method call not yet consumed
};

inline CRavScannerState& RavScannerState() { return *RavState.scanner; }
inline CRavCompileState& RavCompileState() { return *RavState.compile; }
