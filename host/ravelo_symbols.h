#pragma once
// The exported names (Itanium ABI) of the CRavelo members that the sample
// host and the tests call through dlsym on libRavelo.so.
namespace ravelo_symbols {
inline constexpr const char* kRegister = "_ZN7CRavelo20RegisterTAVFunctionsEP19TRaveloInitFunction";
inline constexpr const char* kOpenLog = "_ZN7CRavelo11OpenLogFileEPKcS1_";
inline constexpr const char* kCloseLog = "_ZN7CRavelo12CloseLogFileEv";
inline constexpr const char* kCompile = "_ZN7CRavelo7CompileEPKcS1_";
inline constexpr const char* kInitGame = "_ZN7CRavelo8InitGameEv";
inline constexpr const char* kEvent = "_ZN7CRavelo5EventEjP16CRavArgumentDesc";
inline constexpr const char* kSetOption = "_ZN7CRavelo9SetOptionEj";
inline constexpr const char* kNoStoryLoaded = "_ZN7CRavelo13NoStoryLoadedEv";
inline constexpr const char* kStoryVersion = "_ZN7CRavelo15GetStoryVersionEPPKc";
inline constexpr const char* kSave = "_ZN7CRavelo4SaveEPc";
inline constexpr const char* kLoad = "_ZN7CRavelo4LoadEPc";
inline constexpr const char* kDeleteAll = "_ZN7CRavelo13DeleteAllDataEv";
}  // namespace ravelo_symbols
