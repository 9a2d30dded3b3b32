// Story files: the header, the sections in their fixed order, and the Save
// and Load drivers.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "RavActions.h"
#include "RavEngine.h"
#include "RavFile.h"
#include "RavFunctions.h"
#include "RavGoals.h"
#include "RavLog.h"
#include "RavNetworkHooks.h"
#include "RavReports.h"
#include "RavSmartBuf.h"
#include "RavStoryFile.h"
#include "RavSymbols.h"

namespace {
constexpr std::uint8_t kMajorVersion = 1;
constexpr std::uint8_t kMinorVersion = 3;
// Flags word of a file older than 1.3, which carries none: objects resolve,
// no option is set.
constexpr std::uint32_t kOldFileFlags = ResolveObjects;

const char* Text(const char* s) { return s ? s : "(null)"; }

// A section read message: written only with debug_trace; the first two
// sections write through CompileError, the others as they stand.
__attribute__((format(printf, 2, 3))) void SectionMessage(bool asCompileError, const char* format, ...) {
  if (!FlagSet(OptionDebugTrace)) return;
  char text[256];
  va_list args;
  va_start(args, format);
  RavFormatV(text, sizeof text, format, args);
  va_end(args);
  if (asCompileError) CompileError(text);
  else WriteLog(text);
}

// The tables read from a file refer only to what they can: object types are
// object type ids, functions have a known kind and types that are type ids,
// goals have positive ids.
bool ValidTables() {
  for (const CRavObjectDef* object : ObjectTable) {
    if (object->type < TypeFirstObject) return false;
  }
  for (const CRavFunctionDef* def : FunctionTable) {
    if (def->kind > FunctionRavProc || !def->signature || !def->signature->types) return false;
    for (std::uint32_t t : def->signature->types->Types())
      if (t > TypeRawHandle) return false;
  }
  for (const auto& [id, goal] : GoalTable.Goals()) {
    if (id <= 0) return false;
  }
  return true;
}
}  // namespace


std::string RavStoryFileStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[128];
  RavFormat(text, sizeof text, "Ravelo save file dd. %02d/%02d/%02d %02d:%02d:%02d. Version 1.3.", local.tm_mon + 1,
            local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

bool CRavelo::_WriteHeader(CRavSmartBuf& buf) {
  const std::string stamp = RavStoryFileStamp(RavFileClock());
  return buf.WriteString(stamp.c_str()) && buf.WriteU8(kMajorVersion) && buf.WriteU8(kMinorVersion) &&
         buf.WriteU8(0) && buf.WriteU8(0) && buf.WriteBytes(StoryVersion, kStoryVersionSize) &&
         buf.WriteU32(EngineFlags);
}

bool CRavelo::_ReadHeader(CRavSmartBuf& buf, unsigned char& major, unsigned char& minor, unsigned char& spare1,
                          unsigned char& spare2, char* version, unsigned long& flags) {
  std::string stamp;
  if (!buf.ReadString(stamp)) return false;
  if (!buf.ReadU8(major) || !buf.ReadU8(minor) || !buf.ReadU8(spare1) || !buf.ReadU8(spare2)) return false;
  const bool hasVersion = major > 1 || minor >= 2;
  const bool hasFlags = major > 1 || minor >= 3;
  if (hasVersion) {
    if (!buf.ReadBytes(version, kStoryVersionSize)) {
      ErrorMessage("Error reading story file version.");
      WriteLog("Error reading story file version.\n");
      return false;
    }
    // The version is a text wherever it is used.
    version[kStoryVersionSize - 1] = '\0';
  } else {
    std::memset(version, 0, kStoryVersionSize);
  }
  if (hasFlags) {
    std::uint32_t word = 0;
    if (!buf.ReadU32(word)) {
      ErrorMessage("Error reading debug flags.");
      WriteLog("Error reading debug flags.\n");
      return false;
    }
    flags = word;
  } else {
    flags = kOldFileFlags;
  }
  return true;
}

bool CRavelo::_WriteTAVObjects(CRavSmartBuf& buf) {
  if (!buf.WriteU32(ObjectTable.Count())) return false;
  for (const CRavObjectDef* object : ObjectTable)
    if (!object->Save(buf)) return false;
  return true;
}

bool CRavelo::_ReadTAVObjects(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    SectionMessage(true, "SaveLoadError: cannot read number of TAV object definitions.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* object = new CRavObjectDef("");
    if (!object->Load(buf) || StoryFileError) {
      delete object;
      StoryFileError = true;
      SectionMessage(true, "SaveLoadError: error reading object definition %-d", static_cast<int>(i));
      return false;
    }
    ObjectTable.Insert(CRavObjectTable::MakeKey(object->name.c_str()), object);
  }
  return true;
}

bool CRavelo::_WriteFunctions(CRavSmartBuf& buf) {
  if (!buf.WriteU32(FunctionTable.Count())) return false;
  for (const CRavFunctionDef* def : FunctionTable)
    if (!def->Save(buf)) return false;
  return true;
}

bool CRavelo::_ReadFunctions(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    SectionMessage(true, "SaveLoadError: cannot read number of function definitions.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* def = new CRavFunctionDef;
    if (!def->Load(buf) || StoryFileError) {
      delete def;
      StoryFileError = true;
      SectionMessage(true, "SaveLoadError: error reading function definition %-d", static_cast<int>(i));
      return false;
    }
    FunctionTable.Insert(CRavFunctionTable::MakeKey(def->Name(), def->Arity()), def);
  }
  return true;
}

bool CRavelo::_WriteGoalData(CRavSmartBuf& buf) {
  if (!buf.WriteU32(GoalTable.Count())) return false;
  for (const auto& [id, goal] : GoalTable.Goals())
    if (!goal->Save(buf)) return false;
  return true;
}

bool CRavelo::_ReadGoalData(CRavSmartBuf& buf) {
  std::uint32_t count = 0;
  if (!buf.ReadU32(count)) {
    StoryFileError = true;
    SectionMessage(false, "SaveLoadError: cannot read number of ravelo story goals.");
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* goal = new CRavGoal(0);
    if (!goal->Load(buf) || StoryFileError) {
      delete goal;
      StoryFileError = true;
      SectionMessage(false, "SaveLoadError: error reading goal definition %-d", static_cast<int>(i));
      return false;
    }
    GoalTable.Add(goal->id, goal);
  }
  return true;
}

bool CRavelo::_WriteGlobalActionList(CRavSmartBuf& buf) { return RavSaveActionList(buf, GlobalInitList); }

bool CRavelo::_ReadGlobalActionList(CRavSmartBuf& buf) {
  if (!GlobalInitList) GlobalInitList = RavNewActionList();
  if (!GlobalInitList) {
    StoryFileError = true;
    return false;
  }
  return RavLoadActionList(buf, GlobalInitList);
}

bool CRavelo::Save(char* file) {
  RavLogFormat("\n\n### Save(\"%s\")\n", Text(file));
  if (!file || !*file) return false;
  // Written beside the target and renamed over it only when every byte made
  // it to the disk: a failed save never destroys the previous story file.
  CRavFileReplacement replacement;
  if (!replacement.Open(file)) return false;
  CRavSmartBuf buf;
  bool ok = buf.OpenWrite(replacement.Stream()) && !StoryFileError;
  ok = ok && _WriteHeader(buf) && _WriteTAVObjects(buf) && _WriteFunctions(buf) && _WriteReteNodes(buf) &&
       _WriteReteAdaptors(buf) && _WriteReteDBases(buf) && _WriteGoalData(buf) && _WriteGlobalActionList(buf);
  ok = ok && buf.Flush();
  ok = buf.Close() && ok;
  if (!ok || !replacement.Commit()) return false;
  RavLogFormat("\n\n### Save(\"%s\") successfully completed.\n", file);
  LogLoadTimeLog();
  return true;
}

bool CRavelo::Load(char* file) {
  // Loading from inside a host callback would pull the story out from under
  // the operation that called the host.
  if (HostCallDepth > 0) return false;
  RavLogFormat("\n\n### Load(\"%s\")\n", Text(file));
  CRavSmartBuf buf;
  if (!file || !buf.OpenRead(file) || StoryFileError) {
    ErrorMessage("System error while loading story file.");
    WriteLog("System error while loading story file.\n");
    buf.Close();
    return false;
  }
  unsigned char major = 0, minor = 0, spare1 = 0, spare2 = 0;
  char version[kStoryVersionSize] = {};
  unsigned long flags = 0;
  if (!_ReadHeader(buf, major, minor, spare1, spare2, version, flags)) return false;
  if (!NoStoryLoaded() && RavStricmp(version, StoryVersion) != 0) {
    ErrorMessage("Cannot load different story file versions.");
    WriteLog("Cannot load different story file versions.\n");
    return false;
  }
  std::memcpy(StoryVersion, version, kStoryVersionSize);
  EngineFlags = static_cast<std::uint32_t>(flags);
  LoadedFileMajor = major;
  LoadedFileMinor = minor;
  DeleteAllData();

  bool ok = _ReadTAVObjects(buf) && _ReadFunctions(buf) && _ReadReteNodes(buf) && _ReadReteAdaptors(buf) &&
            _ReadReteDBases(buf) && _ReadGoalData(buf) && _ReadGlobalActionList(buf) && !StoryFileError;
  // Nothing read from the file runs before every reference in it resolves.
  ok = ok && ValidTables() && RavValidateLoadedStory();
  ok = ok && _GetTAVHandles();
  if (!ok) {
    // A story read in part is no story: the engine is left empty.
    DeleteAllData();
    return false;
  }
  if (FlagSet(OptionDebugTrace)) {
    if (FlagSet(OptionFunctionList)) GenerateFunctionList();
    if (FlagSet(OptionNodeList)) GenerateNodeList();
  }
  RavLogFormat("\n\n### Load(\"%s\") successfully completed.\n", file);
  LogLoadTimeLog();
  return true;
}
