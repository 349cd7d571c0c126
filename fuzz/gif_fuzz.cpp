// Feeds arbitrary bytes to the GIF decoder and turns any picture into a bitmap.
#include <cstddef>
#include <cstdint>

#include "platform/window_surface.h"
#include "ui/skin/gif_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvik::GifImage image = tolvik::GifImage::FromMemory(data, size);
  if (image.IsLoaded() && static_cast<int64_t>(image.Width()) * image.Height() <= (1 << 20)) {
    tolvik::ImageSurface window(1, 1);
    auto bitmap = image.ToBitmap(&window);
    if (!bitmap || bitmap->Width() != image.Width()) __builtin_trap();
  }
  return 0;
}
