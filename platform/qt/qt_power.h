// The desktop's way to keep the screen awake: the session's screen saver is
// asked to stay off (freedesktop ScreenSaver Inhibit over D-Bus) when there is
// one; a framebuffer handheld's backlight is kept at full brightness.
#pragma once

#include <memory>

#include "platform/power.h"

namespace tolvik {

std::unique_ptr<PowerControl> MakeDesktopPower();

}  // namespace tolvik
