// The video area of a desktop window: a surface in device pixels whose size
// follows the window (it changes when the window is resized, maximised or
// moved to a screen of another pixel density). A drawer reads the size,
// builds its picture at that size and draws it; a draw that no longer fits
// after a resize is clipped, and the next picture is built at the new size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_surface.h"

namespace tolvik {

class VideoAreaSurface : public WindowSurface {
 public:
  // Where a rectangle of this surface is in window coordinates (logical pixels).
  virtual Rect ToWindow(const Rect& area) const = 0;
  // Draws a whole w x h picture (packed rows in `picture`) at (x, y). A
  // surface that keeps pixels may take the buffer instead of copying it and
  // hand back one it no longer needs, of any size and contents; by default
  // the pixels are copied and `picture` stays as it is.
  virtual void DrawPicture(int x, int y, int w, int h, std::vector<uint16_t>& picture) {
    DrawPixels(x, y, w, h, picture.data(), w);
  }
};

}  // namespace tolvik
