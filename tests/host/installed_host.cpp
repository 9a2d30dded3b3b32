// A game host written from the published declarations alone, in C++11, and
// built against an installed prefix (its headers and libraries, nothing of
// the source tree). It links the story and dialog engines and loads the
// renderer plug-in by file name, as a game does, and reads a presented frame
// back through the stand-in's inspection header.
//
//   host <library folder> all|render|story|dialog
//
// Exit status 0 when every check of the parts run holds; each failed check is
// printed.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Morvane.h"
#include "MorvaneRender.h"
#include "Ravelo.h"
#include "TavDialogSystem.h"
#include "plat/testing.h"

namespace {

// Counts failed checks; main returns 1 when any are counted.
int g_failures = 0;

// Silent on success; on failure prints the part and the check's text and counts it.
void Check(bool ok, const char* part, const char* what) {
  if (ok) return;
  std::printf("%s: %s\n", part, what);
  ++g_failures;
}

// ---------------------------------------------------------------------------
// Renderer

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Handed to DllMorvaneInit; every message goes to default window handling.
  return DefWindowProcA(window, message, wParam, lParam);
}

template <typename T>
T Export(void* library, const char* name) {
  // A missing symbol is counted as a failed check named after the symbol and comes back as null,
  // which RunRenderer tests before any call.
  T function = reinterpret_cast<T>(dlsym(library, name));
  Check(function != NULL, "render", name);
  return function;
}

// A 2 x 2 sprite of one colour: header, two rows of one run, the pixels.
void SolidSprite(std::uint32_t* block, std::uint16_t colour) {
  // Layout: a 12-byte header (total size 44, pixels at 36, width 2, height 2, as in RunSprite),
  // 12-byte row entries at 12 and 24, then four 2-byte pixels from 36 to 44.
  unsigned char* b = reinterpret_cast<unsigned char*>(block);
  const std::uint32_t total = 44, pixelOffset = 36;
  const std::int16_t two = 2, one = 1, zero = 0;
  std::memcpy(b, &total, 4);
  std::memcpy(b + 4, &pixelOffset, 4);
  std::memcpy(b + 8, &two, 2);
  std::memcpy(b + 10, &two, 2);
  for (int row = 0; row < 2; ++row) {
    unsigned char* entry = b + 12 + 12 * row;
    // Byte offset of the row's pixels: row 1 starts after row 0's two 2-byte pixels, so 4 bytes
    // in.
    const std::uint32_t rowPixels = 4 * row;
    std::memcpy(entry, &one, 2);
    std::memcpy(entry + 2, &rowPixels, 4);
    std::memcpy(entry + 6, &zero, 2);
    std::memcpy(entry + 8, &two, 2);
    std::memcpy(entry + 10, &one, 2);
  }
  for (int i = 0; i < 4; ++i) std::memcpy(b + pixelOffset + 2 * i, &colour, 2);
}

void DrawOneFrame(CWorldRenderer* renderer, CVideoMem* target, PFN_DllMorvaneStartFrame startFrame,
                  PFN_DllMorvaneEndFrame endFrame) {
  // 11 words = 44 bytes, exactly the total size SolidSprite writes.
  std::uint32_t sprite[11];
  SolidSprite(sprite, 0xF800);
  startFrame(1);
  renderer->BeginFrame(0, 0);

  int key[4] = {7, 1, 0, 0};
  int light[6] = {0, 0, 0, 0, 0, 0};
  EntityRecord rec;
  std::memset(&rec, 0, sizeof rec);
  rec.sprite = reinterpret_cast<RunSprite*>(sprite);
  rec.x = 10;
  rec.y = 10;
  rec.key = key;
  rec.flags = kEntityMainPass | kEntityShadow;
  rec.depth = 5;
  rec.opacity = 200;
  // The renderer writes back into the host's record, and the checks that follow read those
  // changes.
  renderer->DrawEntityRecord(&rec, light, 1);
  // Both adjustments are made in the host's record.
  Check(rec.opacity == 128, "render", "slot 9 halves the opacity of a kEntityMainPass record");
  Check(rec.flags == (kEntityMainPass | kEntityShadow | kEntityRelight), "render",
        "slot 9 adds kEntityRelight for addFlag");

  // A light of each of the six kinds, filled by field name.
  LightRecord lights[6];
  std::memset(lights, 0, sizeof lights);
  // Common fields for every light: positions 40, 50 and on to 90 across, ids 1 to 6.
  for (int i = 0; i < 6; ++i) {
    LightRecord& l = lights[i];
    l.x = 40 + 10 * i;
    l.y = 40;
    l.red = l.green = l.blue = 1.0f;
    l.contrast = 1.0f;
    l.id = i + 1;
    l.area = -1;
  }
  // Each light then gets the fields of its own kind, in the same order as the AddLight calls
  // below.
  lights[0].point.outerRadius = 200;
  lights[0].point.innerRadius = 20;
  lights[1].ring.bandWidth = 16;
  lights[1].ring.speed = 4;
  lights[1].ring.fadeStart = 100;
  lights[1].ring.fadeLength = 50;
  lights[2].noise.radius = 150;
  lights[2].noise.scaleX = lights[2].noise.scaleY = lights[2].noise.scaleZ = 32;
  lights[2].noise.timeScale = 10;
  lights[3].wave.frequency = 0.1f;
  lights[3].wave.amplitude = 0.5f;
  lights[3].wave.phaseSpeed = 0.2f;
  lights[3].wave.radius = 150;
  lights[4].beam.beamCount = 4;
  lights[4].beam.beamWidth = 20;
  lights[4].beam.turnRate = 5;
  lights[4].beam.amplitude = 1.0f;
  lights[4].beam.radius = 150;
  lights[5].segment.endX = 200;
  lights[5].segment.endY = 60;
  lights[5].segment.outerRadius = 120;
  lights[5].segment.innerRadius = 10;
  renderer->AddLight0(&lights[0]);
  renderer->AddLight1(&lights[1]);
  renderer->AddLight2(&lights[2]);
  renderer->AddLight3(&lights[3]);
  renderer->AddLight4(&lights[4]);
  renderer->AddLight5(&lights[5]);

  // Prepare, render and finish come in that order, and the end-frame call then presents.
  renderer->PrepareFrame();
  renderer->RenderFrame(target);
  renderer->FinishFrame(target);
  Check(endFrame() == 0, "render", "DllMorvaneEndFrame presents");
}

// A frame written into the render target, presented, and read back as the
// window shows it (the plug-in runs windowed: its client area is the frame).
void ReadBackAFrame(CVideoMem* target, PFN_DllMorvaneEndFrame endFrame, HWND window) {
  // Left half green and right half blue, so the checked columns 319 and 320 sit on either side of
  // the split.
  const std::uint16_t green = 0x07E0, blue = 0x001F;
  // Pixels are written only between Lock and Unlock, and the frame is presented after Unlock.
  target->Lock();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) *target->PixelAddress(x, y) = x < 320 ? green : blue;
  target->Unlock();
  Check(endFrame() == 0, "render", "DllMorvaneEndFrame presents the written frame");
  PlatImage shown;
  Check(PlatGetWindowImage(window, &shown), "render", "PlatGetWindowImage reads the window");
  Check(shown.width == 640 && shown.height == 480 && shown.bitsPerPixel == 16, "render",
        "the window shows 640 x 480 16-bit pixels");
  Check(shown.Pixel(0, 0) == green && shown.Pixel(319, 479) == green && shown.Pixel(320, 0) == blue &&
            shown.Pixel(639, 479) == blue,
        "render", "the presented frame reads back as written");
}

void RunRenderer(const std::string& folder) {
  // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps the plug-in's symbols out of the
  // global scope.
  void* library = dlopen((folder + "/libmorva3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  Check(library != NULL, "render", "dlopen libmorva3.so");
  if (!library) return;
  PFN_DllMorvaneInit init = Export<PFN_DllMorvaneInit>(library, "DllMorvaneInit");
  PFN_DllMorvaneGetInfo getInfo = Export<PFN_DllMorvaneGetInfo>(library, "DllMorvaneGetInfo");
  PFN_DllMorvaneStartFrame startFrame = Export<PFN_DllMorvaneStartFrame>(library, "DllMorvaneStartFrame");
  PFN_DllMorvaneEndFrame endFrame = Export<PFN_DllMorvaneEndFrame>(library, "DllMorvaneEndFrame");
  PFN_DllMorvaneShutdown shutdown = Export<PFN_DllMorvaneShutdown>(library, "DllMorvaneShutdown");
  // Any missing export ends the renderer part; Export has already counted each missing one.
  if (!init || !getInfo || !startFrame || !endFrame || !shutdown) return;

  // Init must return 1.
  Check(init(GetModuleHandleA(NULL), WindowProc, 1) == 1, "render", "DllMorvaneInit");
  CWorldRenderer* renderer = reinterpret_cast<CWorldRenderer*>(getInfo(kMorvaneInfoRenderer));
  CVideoMem* target = reinterpret_cast<CVideoMem*>(getInfo(kMorvaneInfoRenderTarget));
  DeviceModeLists* lists = reinterpret_cast<DeviceModeLists*>(getInfo(kMorvaneInfoDeviceModeLists));
  Check(renderer != NULL && target != NULL && lists != NULL, "render", "DllMorvaneGetInfo hands out the objects");
  if (renderer && target && lists) {
    char** names = lists->deviceNames;
    int* modes = lists->modes;
    Check(lists->deviceCount >= 1 && names[0] != NULL, "render", "a device name");
    bool found = false;
    // modes holds modeCount pairs flattened as width, height; the loop looks for the pair 640,
    // 480.
    for (int i = 0; i < lists->modeCount; ++i) found = found || (modes[2 * i] == 640 && modes[2 * i + 1] == 480);
    Check(found, "render", "640 x 480 among the mode pairs");
    Check(renderer->GetScreenWidth() == 640 && renderer->GetScreenHeight() == 480, "render", "screen size");
    DrawOneFrame(renderer, target, startFrame, endFrame);
    ReadBackAFrame(target, endFrame, reinterpret_cast<HWND>(getInfo(kMorvaneInfoWindow)));
  }
  // Shutdown runs while the library is still loaded; dlclose comes last.
  shutdown();
  dlclose(library);
}

// ---------------------------------------------------------------------------
// Story

std::vector<std::string> g_calls;

// Handles are key1 + 100: Bob (10) gives 110, the event Spoke (1) gives 101 and the call Echo (2)
// gives 102, which is why Event is sent to 101 and the expected call line starts with 102.
std::uint32_t GetTAVHandle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1 + 100; }

// Records each call as one line: the handle, then each element, type 3 as a quoted string from the
// pointer held in value, any other type as an unsigned 32-bit number.
bool TAVCall(std::uint32_t handle, CRavArgumentDesc* args) {
  char line[200];
  std::snprintf(line, sizeof line, "%u", static_cast<unsigned>(handle));
  std::string text = line;
  for (CRavArgumentDesc* e = args; e; e = e->next) {
    if (e->type == 3)
      text += std::string(" \"") + (e->value ? reinterpret_cast<const char*>(e->value) : "") + "\"";
    else {
      std::snprintf(line, sizeof line, " %u", static_cast<unsigned>(static_cast<std::uint32_t>(e->value)));
      text += line;
    }
  }
  g_calls.push_back(text);
  return true;
}

// Every query succeeds.
bool TAVQuery(std::uint32_t, CRavArgumentDesc*) { return true; }

void ErrorMessage(const char* text) { std::printf("story: engine error: %s\n", text ? text : ""); }

// An element as a host makes one, on the heap.
CRavArgumentDesc* Element(std::uint8_t type, std::uintptr_t value, CRavArgumentDesc* next) {
  CRavArgumentDesc* e = new CRavArgumentDesc;
  e->type = type;
  e->value = value;
  e->next = next;
  return e;
}

void RunStory() {
  // Written to the current directory, the same relative name Compile reads.
  std::ofstream("story.txt") << "version \"Host 1.0\"\n"
                                "type { Character, 4 }\n"
                                "object { Bob, 4, (10, 0, 0, 0) }\n"
                                "event Spoke((Character)_Who, (INTEGER)_Times, (STRING)_Text) (1, 0, 0, 0)\n"
                                "call Echo((Character)_Who, (INTEGER)_Times, (STRING)_Text) (2, 0, 0, 0)\n"
                                "KB { IF Spoke(_W, _N, _T) THEN Echo(_W, _N, _T); }\n";
  TRaveloInitFunction functions;
  functions.GetTAVHandle = GetTAVHandle;
  functions.TAVCall = TAVCall;
  functions.TAVQuery = TAVQuery;
  functions.ErrorMessage = ErrorMessage;
  Ravelo.RegisterTAVFunctions(&functions);
  Check(Ravelo.Compile("story.txt", "r"), "story", "Compile");
  Check(Ravelo.InitGame(), "story", "InitGame");

  // Spoke(Bob, 3, "hello"): three heap elements, the string in new[] memory.
  char* text = new char[6];
  std::strcpy(text, "hello");
  // Bob's handle 110 as type 4 (the script's Character type), the integer 3 as type 1 and the
  // string as type 3, matching Spoke's three parameters.
  CRavArgumentDesc* chain =
      Element(4, 110, Element(1, 3, Element(3, reinterpret_cast<std::uintptr_t>(text), NULL)));
  Check(Ravelo.Event(101, chain), "story", "Event");
  // After Event, the host's chain must still hold the same string pointer in its third element.
  Check(chain->next->next->value == reinterpret_cast<std::uintptr_t>(text), "story",
        "the host's chain stays as it was");
  delete chain;  // frees the other two elements and the string
  // Exactly one recorded call, traced as handle 102, Bob 110, the integer 3 and the string.
  Check(g_calls.size() == 1 && g_calls[0] == "102 110 3 \"hello\"", "story", "the rule calls Echo(Bob, 3, \"hello\")");
  Ravelo.DeleteAllData();
  Check(Ravelo.NoStoryLoaded(), "story", "DeleteAllData empties the story");
}

// ---------------------------------------------------------------------------
// Dialog

void RunDialog() {
  // Used without LoadDialogSystem: no answer text and no dialog may start.
  CTavDialogSystem dialogs;
  Check(dialogs.GetAnswerText() == NULL, "dialog", "no answer text before LoadDialogSystem");
  Check(!dialogs.StartDialog(1), "dialog", "no dialog before LoadDialogSystem");
}

}  // namespace

// Returns 2 on a usage error, otherwise 1 if any check failed and 0 if none did.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: host <library folder> all|render|story|dialog\n");
    return 2;
  }
  const std::string parts = argv[2];
  // Parts run in the order render, story, dialog; a word matching none runs nothing and exits 0.
  if (parts == "all" || parts == "render") RunRenderer(argv[1]);
  if (parts == "all" || parts == "story") RunStory();
  if (parts == "all" || parts == "dialog") RunDialog();
  return g_failures == 0 ? 0 : 1;
}
