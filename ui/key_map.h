// What the keyboard does in the main window, in both layouts: the arrow keys
// pan and tilt while held, + and - zoom while held, F or F11 toggle full
// screen, S takes a snapshot, 1-9 and 0 choose channels 1-10 and W the
// 4-camera wall, Backspace goes back to the wall a camera was opened from,
// Return (or Enter) connects as the Connect button does while nothing runs,
// R replays the last 30 s of the camera shown (and again returns to live),
// Space plays or pauses the replay.
// Key names are those of scripted runs (`key NAME`).
#pragma once

#include <optional>
#include <string>

namespace tolvik {

enum class KeyCommand {
  kNone,
  kPtz,
  kFullScreen,
  kSnapshot,
  kChannel,
  kWall,
  kBackToWall,
  kConnect,
  kReplay,       // value: seconds back
  kReplayPause,
};

struct KeyBinding {
  KeyCommand command = KeyCommand::kNone;
  // kPtz: the control code sent while the key is held (0 on release);
  // kChannel: the channel box entry (0-based); kWall: the number of tiles.
  int value = 0;
};

// How far back the replay key goes.
inline constexpr int kReplayKeySeconds = 30;

KeyBinding BindKey(int virtualKey);

// left, right, up, down, plus, minus, f, f11, s, w, r, space, 0-9, escape, backspace, enter (any case;
// "+" and "-" too); nothing for any other name.
std::optional<int> VirtualKeyOfName(const std::string& name);

}  // namespace tolvik
