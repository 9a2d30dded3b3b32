// Stand-in body of the depth buffer, until its own behaviour is in this
// library: it keeps the target the renderer object hands it and draws nothing.
#include <cstddef>

#include "DepthBuffer.h"

CDepthBuffer::CDepthBuffer(int width, int height)
    : internal_(static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(height > 0 ? height : 0)) {
  active_ = internal_.data();
}
void CDepthBuffer::Reset() { hasRectangles_ = 0; }
void CDepthBuffer::AddDirtyRect(int, int, int, int) { hasRectangles_ = 1; }
void CDepthBuffer::SetTarget(uint16_t* buffer, int extraPitch) {
  active_ = buffer ? buffer : internal_.data();
  activeExtraPitch_ = buffer ? extraPitch : 0;
}
