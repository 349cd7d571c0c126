#include "media/presentation_geometry.h"

namespace tolvik {

FullScreenLayout ChooseFullScreenLayout(int width, int height) {
  FullScreenLayout layout;
  layout.drawnWidth = width;
  layout.drawnHeight = height;
  layout.builtWidth = width;
  layout.builtHeight = height;
  if (width > height) return layout;  // landscape: scaled, not turned
  layout.rotate = true;
  if ((width == 240 && height == 320) || (width == 240 && height == 400)) return layout;
  if (width == 480 && (height == 640 || height == 800)) {
    layout.builtWidth = width / 2;
    layout.builtHeight = height / 2;
    return layout;
  }
  layout.tryFrameBuffer = true;
  return layout;
}

}  // namespace tolvik
