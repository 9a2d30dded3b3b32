/*
 * Owns the single global frame state and keeps its name lists and the published device and mode
 * lists in step. NameList pairs owned strings with a vector of pointers into them.
 * PublishDeviceModeLists copies counts and data pointers from those vectors into g_Frame.lists, so
 * it must run after any change that can move that storage, as FreeDeviceModeLists does after
 * emptying them.
 */
#include "MorvaneState.h"

MorvaneFrameState g_Frame;

void NameList::Clear() {
  names_.clear();
  pointers_.clear();
}

void NameList::Add(const char* name) {
  // A null name is stored as an empty string, so no pointer in the list is ever null.
  names_.emplace_back(name ? name : "");
  // Growing the vector may move the strings: point at them anew.
  pointers_.clear();
  for (std::string& n : names_) pointers_.push_back(n.data());
}

void DeleteVideoObjects() {
  delete g_Frame.renderer;
  g_Frame.renderer = nullptr;
  delete g_Frame.target;
  g_Frame.target = nullptr;
  delete g_Frame.cache;
  g_Frame.cache = nullptr;
}

void PublishDeviceModeLists() {
  DeviceModeLists& l = g_Frame.lists;
  l.deviceCount = g_Frame.deviceNames.Count();
  l.deviceNames = g_Frame.deviceNames.Data();
  l.subDeviceCount = g_Frame.subDeviceNames.Count();
  l.subDeviceNames = g_Frame.subDeviceNames.Data();
  l.modeCount = static_cast<int32_t>(g_Frame.modes.size());
  l.modes = g_Frame.modes.empty() ? nullptr : reinterpret_cast<int32_t*>(g_Frame.modes.data());
}

void FreeDeviceModeLists() {
  g_Frame.deviceNames.Clear();
  g_Frame.subDeviceNames.Clear();
  g_Frame.devices.clear();
  g_Frame.modeRecords.clear();
  g_Frame.modes.clear();
  g_Frame.devices.shrink_to_fit();
  g_Frame.modeRecords.shrink_to_fit();
  g_Frame.modes.shrink_to_fit();
  PublishDeviceModeLists();
}
