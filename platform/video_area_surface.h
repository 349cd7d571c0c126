// The video area of a desktop window: a surface in device pixels whose size
// follows the window (it changes when the window is resized, maximised or
// moved to a screen of another pixel density). A drawer reads the size,
// builds its picture at that size and draws it; a draw that no longer fits
// after a resize is clipped, and the next picture is built at the new size.
#pragma once

#include "platform/window_surface.h"

namespace tolvik {

class VideoAreaSurface : public WindowSurface {
 public:
  // Where a rectangle of this surface is in window coordinates (logical pixels).
  virtual Rect ToWindow(const Rect& area) const = 0;
};

}  // namespace tolvik
