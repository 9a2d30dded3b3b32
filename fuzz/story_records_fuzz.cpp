// Reads arbitrary bytes as a run of story-file records. The first byte picks
// the order of the readers; whatever they read is printed and written back.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "RavEngine.h"
#include "RavFunctions.h"
#include "RavLists.h"
#include "RavSmartBuf.h"
#include "RavSymbols.h"
#include "scratch_folder.h"

namespace {
// Built once per run: puts an object Bob of type 4 in the object table, opens the log and turns on
// the debug trace for every input.
struct Folder {
  Folder() {
    auto* bob = new CRavObjectDef("Bob");
    bob->type = 4;
    ObjectTable.Insert(CRavObjectTable::MakeKey("Bob"), bob);
    LogFile = std::fopen(log.c_str(), "w");
    EngineFlags = OptionDebugTrace;
  }
  // Closes the log at the end of the run.
  ~Folder() {
    if (LogFile) std::fclose(LogFile);
    LogFile = nullptr;
  }
  ScratchFolder dir{"ravelo_records"};
  std::string in = (dir / "in.bin").string(), out = (dir / "out.bin").string(), log = (dir / "log.txt").string();
};

// Shared output buffer for every Print; its contents are never read.
char g_text[4096];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  // Empty input has no selector byte.
  if (size == 0) return 0;
  std::FILE* f = std::fopen(folder.in.c_str(), "wb");
  if (!f) return 0;
  // The first input byte picks the readers, so the file gets 0 in its place.
  std::fputc(0, f);  // the format byte
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  CRavSmartBuf in;
  if (!in.OpenRead(folder.in.c_str())) return 0;
  CRavSmartBuf out;
  out.OpenWrite(folder.out.c_str());
  for (int step = 0; step < 6; ++step) {
    // Each step shifts the selector one bit further; for example 42 gives readers 0, 3, 4, 5, 2, 1
    // in turn (42, 21, 10, 5, 2, 1, each mod 6).
    switch ((data[0] >> step) % 6) {
      case 0: {
        CRavTypedValue v;
        v.Load(in);
        v.Print(g_text, sizeof g_text);
        v.Save(out);
        break;
      }
      case 1: {
        CRavParameterList list;
        list.Load(in);
        list.Print(g_text, sizeof g_text);
        list.AllTyped();
        list.NoRepeatedUnbound();
        list.Save(out);
        // The list is carried to an argument chain and back; both copies are freed here.
        CRavArgumentDesc* chain = list.ToArguments();
        CRavParameterList* back = CRavParameterList::FromArguments(chain);
        delete back;
        DeleteArgumentChain(chain);
        break;
      }
      case 2: {
        CRavTypeList types;
        types.Load(in);
        types.Save(out);
        break;
      }
      case 3: {
        CRavBitVector bits;
        bits.Load(in);
        bits.Test(data[0]);
        bits.Save(out);
        break;
      }
      case 4: {
        CRavObjectDef object("");
        object.Load(in);
        object.Save(out);
        break;
      }
      default: {
        CRavFunctionDef def;
        def.Load(in);
        def.signature->Print(g_text, sizeof g_text);
        def.Save(out);
        break;
      }
    }
  }
  out.Close();
  in.Close();
  return 0;
}
