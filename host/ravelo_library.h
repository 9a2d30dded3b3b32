#pragma once
// libRavelo.so loaded the way a game loads it: dlopen, then the exported
// members of CRavelo looked up by their (Itanium ABI) names and called on the
// library's global `Ravelo`, the object as the first argument.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Ravelo.h"
#include "ravelo_symbols.h"

class RaveloLibrary {
 public:
  explicit RaveloLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) ravelo_ = static_cast<CRavelo*>(dlsym(handle_, "Ravelo"));
  }
  ~RaveloLibrary() {
    if (handle_) dlclose(handle_);
  }
  RaveloLibrary(const RaveloLibrary&) = delete;
  RaveloLibrary& operator=(const RaveloLibrary&) = delete;

  bool Loaded() const { return ravelo_ != nullptr; }
  void* Symbol(const char* symbol) const { return handle_ ? dlsym(handle_, symbol) : nullptr; }

  // An exported member of CRavelo, called on the library's `Ravelo`.
  template <class R, class... A>
  R Call(const char* symbol, A... args) const {
    void* p = Symbol(symbol);
    if (!p) {
      std::printf("  missing export %s\n", symbol);
      return R();
    }
    return reinterpret_cast<R (*)(CRavelo*, A...)>(p)(ravelo_, args...);
  }

 private:
  void* handle_;
  CRavelo* ravelo_ = nullptr;
};

// Whether a host call is the one the sample quest's goal makes when it
// completes: Say(Player, "Quest complete: ...").
inline bool IsQuestCompleteCall(std::uint32_t handle, const CRavArgumentDesc* args) {
  constexpr std::uint32_t kSay = 10;
  const CRavArgumentDesc* text = args ? args->next : nullptr;
  return handle == kSay && text && text->type == 3 && text->value &&
         std::string(reinterpret_cast<const char*>(text->value)).starts_with("Quest complete");
}

