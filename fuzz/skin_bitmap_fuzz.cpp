// Feeds arbitrary bytes to the bitmap file reader used by skins without GIFs.
#include <cstddef>
#include <cstdint>

#include "ui/skin/skin_bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolvik::Rgb565Image image = tolvik::DecodeBitmapFile(data, size);
  if (!image.IsEmpty() && image.Width() * image.Height() == 0) __builtin_trap();
  return 0;
}
