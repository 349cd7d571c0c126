// One named rectangle of a skin: where it sits on the 240 x 320 window and
// where its pushed look is cut from the Buttons picture.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

struct SkinButton {
  int32_t top = 0;
  int32_t left = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pushedTop = 0;
  int32_t pushedLeft = 0;
  int32_t isVertical = 0;  // 1 when height > width
  int32_t isPushed = 0;    // 1 while drawn pushed
  int32_t stepSign = 0;    // +1 when bigStep > 0, else -1
  int32_t bigStep = 0;
  std::u16string fontName;  // at most 99 units
  int32_t pointSize = 0;
  int32_t fontRed = 0;
  int32_t fontGreen = 0;
  int32_t fontBlue = 0;
  int32_t backRed = 0;
  int32_t backGreen = 0;
  int32_t backBlue = 0;
  uint8_t scrollText = 0;

  bool operator==(const SkinButton&) const = default;
};

}  // namespace tolvik
