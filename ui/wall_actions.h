// Script actions of the camera wall: "wall N [PAGE]" (N 1, 4, 9 or 16; PAGE
// from 1), "tile K" (open tile K of the shown wall alone, K from 1 in reading
// order) and "back" (from the live view to the wall it came from). Each posts
// the window the message its gesture would.
#pragma once

#include <functional>

#include "ui/script.h"

namespace tolvik {

void AddWallActions(ScriptCommandTable& table, std::function<Window*()> window);

}  // namespace tolvik
