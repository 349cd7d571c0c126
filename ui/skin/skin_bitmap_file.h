// Windows bitmap (.bmp) files for skins that do not use GIF pictures:
// uncompressed 1, 4, 8, 16, 24 and 32 bits per pixel (16 and 32 also with bit
// fields), bottom-up or top-down, loaded as an RGB565 device bitmap. Anything
// else, and pictures beyond 8192 x 8192 or 64 MiB, give no bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image.h"

namespace tolvik {

// An empty image when the data is not a bitmap file this reader takes.
Rgb565Image DecodeBitmapFile(const uint8_t* data, size_t size);
// Reads the file (UTF-8 path); an empty image when it cannot be read or decoded.
Rgb565Image LoadBitmapFile(const std::string& path);

}  // namespace tolvik
