// Key messages and the virtual-key numbers the window hands its handler
// (the window system's own key codes are turned into these by the platform).
// Letters and digits are their upper-case ASCII codes.
#pragma once

#include <cstdint>

namespace tolvik {

enum : uint32_t {
  kWmKeyDown = 0x0100,  // wParam: virtual key; sent once per press (no repeats)
  kWmKeyUp = 0x0101,    // wParam: virtual key
  // wParam: wheel steps, positive away from the user; lParam: the pointer
  // in window coordinates (MakePointLParam).
  kWmMouseWheel = 0x020A,
};

enum : int {
  kVkBack = 0x08,  // Backspace
  kVkReturn = 0x0D,  // Return or Enter
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkAdd = 0x6B,       // "+" on either keyboard part
  kVkSubtract = 0x6D,  // "-" on either keyboard part
  kVkF11 = 0x7A,
};

}  // namespace tolvik
