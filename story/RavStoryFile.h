#pragma once
// Story files, merge and patch: what the drivers in storyfile.cpp and
// merge.cpp share with the goals and the network's records.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

class CRavActionList;
class CRavFunctionDef;
class CRavSmartBuf;
class CRavTypedValue;

// Action-list records (a null list is written as an empty one).
bool RavSaveActionList(CRavSmartBuf& buf, const CRavActionList* list);
// Appends the actions of a record; a failed read sets StoryFileError.
bool RavLoadActionList(CRavSmartBuf& buf, CRavActionList* list);

// The header's first string for a moment: "Ravelo save file dd. MM/DD/YY
// HH:MM:SS. Version 1.3." in local time.
std::string RavStoryFileStamp(std::time_t when);

// After the sections of a story file are read, and before the host's
// handles are fetched: whether every cross-reference of the functions, nodes,
// adaptors, data bases and goals resolves to an element of the right kind,
// and the network can be run without reading out of bounds or looping.
bool RavValidateLoadedStory();

// The facts of a Ravelo query's data base, in row order (none when it has no
// data base).
void RavFunctionFacts(const CRavFunctionDef& function, std::vector<std::vector<CRavTypedValue>>& rows);

// A value as a story literal that reads back to the same value: false when
// it has no such form (a string holding '"' or a line feed or longer than
// 1023 characters, a REAL that is not a number, an object whose name does
// not scan back as one identifier, an object known only by a handle).
bool RavMergeLiteral(const CRavTypedValue& value, std::string& text);
