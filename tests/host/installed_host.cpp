// A host written against the installed headers and libraries alone.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Morvane.h"
#include "MorvaneRender.h"
#include "Ravelo.h"
#include "TavDialogSystem.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string plugin = std::string(argv[1]) + "/libmorva3.so";
  void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return 3;
  PFN_DllMorvaneGetIdentification identification =
      reinterpret_cast<PFN_DllMorvaneGetIdentification>(dlsym(library, "DllMorvaneGetIdentification"));
  if (!identification || std::strcmp(identification(), "DirectX R") != 0) return 4;
  CWorldRendererBase* renderer = nullptr;
  (void)renderer;
  if (!Ravelo.NoStoryLoaded()) return 5;
  CTavDialogSystem dialogs;
  if (dialogs.GetAnswerText() != nullptr) return 6;
  dlclose(library);
  return 0;
}
