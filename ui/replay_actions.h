// The replay actions of a scripted run in the skinned window: "replay
// SECONDS", "play", "pause" and "live" act on the camera the live view shows,
// as its replay keys do (the desktop application's own actions keep their
// checks; only what they do is replaced here).
#pragma once

#include <functional>

#include "ui/script.h"

namespace tolvik {

void PointReplayActionsAtView(ScriptCommandTable& table, std::function<Window*()> window);

}  // namespace tolvik
