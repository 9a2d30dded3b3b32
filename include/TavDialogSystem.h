#pragma once
// Dialog engine (libTavDialogSystem.so): conversation trees loaded from
// "dialogs.tav" and "dialogtxt.dat", numbered boolean events, and state files.
//
// The class holds no data of its own: every instance forwards to the one engine
// of the process, made by LoadDialogSystem. Keep one instance for the engine's
// whole life: creating an instance or destroying one ends the current engine.
// Without an engine every member does nothing and returns null, -1, 0 or false.
//
// Texts are zero-terminated strings of 16-bit units. GetAnswerText and
// GetQuestion return the engine's single text buffer, overwritten by the next
// text fetch; GetAnswerSoundName stays valid while the engine lives.
// Paths may use '\' as the separator.
//
// Nothing in this header differs for a 64-bit process. Texts stay 16-bit
// units (uint16_t); wchar_t is 32 bits here, so a host must not read them as
// wchar_t strings.
#include <cstdint>

#define TAV_DIALOG_API __attribute__((visibility("default")))

class TAV_DIALOG_API CTavDialogSystem {
 public:
  // The host's event callback. It is called from inside StartDialog and
  // SelectQuestion, first for every event a node clears (false), then for
  // every event it sets (true), each before the engine stores the value. It
  // may call back into the engine.
  using EventCallback = void (*)(int event, bool value);

  CTavDialogSystem();
  ~CTavDialogSystem();
  CTavDialogSystem& operator=(const CTavDialogSystem&);

  void EventChanged(int event, bool value);
  int GetAnswerNodeID();
  char* GetAnswerSoundName();
  uint16_t* GetAnswerText();
  int GetNumQuestions();
  uint16_t* GetQuestion(int i);
  int GetQuestionNodeID(int i);
  bool Load(char* path);
  // Replaces the engine of the process with one loaded from
  // directory + "\dialogs.tav" and directory + "\dialogtxt.dat".
  void LoadDialogSystem(char* directory, EventCallback callback);
  void ResetDialogState();
  bool Save(char* path);
  void SelectQuestion(int i);
  bool StartDialog(int dialogId);
};

// A host may allocate the object itself: it is an empty class of one byte.
static_assert(sizeof(CTavDialogSystem) == 1, "CTavDialogSystem must hold no data");
