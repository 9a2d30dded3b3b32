#pragma once
// The per-plug-in part of the renderer object's components (tile layer,
// entity layer, overlay list): what their device drawing needs of the
// device, such as what the display card can blit. Each plug-in defines
// DevicePart in its layer_device unit; the shared code never sizes, builds or
// reads one, it only hands pointers on. Every holder keeps a copy of its own.
struct DevicePart;

// device_probe: the part for a new renderer object, made from the device in
// force (logging what it finds); null when the plug-in has none. The caller
// frees it with FreeDevicePart once the renderer object is built.
DevicePart* ProbeDevicePart();
// layer_device: a holder's own copy of `from` (null for null), and its
// release.
DevicePart* CopyDevicePart(const DevicePart* from);
void FreeDevicePart(DevicePart* part);

// One holder's copy, released with the holder.
class DevicePartCopy {
 public:
  explicit DevicePartCopy(const DevicePart* from) : part_(CopyDevicePart(from)) {}
  ~DevicePartCopy() { FreeDevicePart(part_); }
  DevicePartCopy(const DevicePartCopy&) = delete;
  DevicePartCopy& operator=(const DevicePartCopy&) = delete;
  DevicePart* Get() const { return part_; }

 private:
  DevicePart* part_;
};
