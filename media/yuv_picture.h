// A decoded YUV 4:2:0 picture as the decoder hands it out: three planes with
// their line sizes (U and V share one), valid until the next decode.
#pragma once

#include <cstdint>

namespace tolvik {

struct YuvPicture {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yStride = 0;
  int uvStride = 0;
  int width = 0;
  int height = 0;
  bool IsValid() const { return y && u && v && width > 0 && height > 0; }
};

}  // namespace tolvik
