/*
 * Turns virtual keys into key commands, and turns script key names into virtual keys. Pan, tilt
 * and zoom keys take their control codes from the skin's button table, so a key sends the same
 * code as the matching button.
 */
#include "ui/key_map.h"

#include <algorithm>
#include <cctype>

#include "platform/virtual_keys.h"
#include "ui/skin/player_skin.h"

namespace tolvik {
namespace {

// The control code of a skin button, so that keys send what the buttons send.
int CodeOf(PlayerButtonId id) {
  // A linear search of the button table; an id that is not in it falls back to kStopControlCode.
  for (const PtzButton& ptz : kPtzButtons) {
    if (ptz.id == id) return ptz.controlCode;
  }
  return kStopControlCode;
}

}  // namespace

KeyBinding BindKey(int virtualKey) {
  switch (virtualKey) {
    case kVkLeft:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlLeft)};
    case kVkRight:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlRight)};
    case kVkUp:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlTop)};
    case kVkDown:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlDown)};
    case kVkAdd:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlAdd)};
    case kVkSubtract:
      return {KeyCommand::kPtz, CodeOf(PlayerButtonId::kControlReduce)};
    case 'F':
    case kVkF11:
      return {KeyCommand::kFullScreen, 0};
    case 'S':
      return {KeyCommand::kSnapshot, 0};
    case 'W':
      return {KeyCommand::kWall, 4};
    case kVkBack:
      return {KeyCommand::kBackToWall, 0};
    case kVkReturn:
      return {KeyCommand::kConnect, 0};
    case 'R':
      return {KeyCommand::kReplay, kReplayKeySeconds};
    case kVkSpace:
      return {KeyCommand::kReplayPause, 0};
    default:
      break;
  }
  // Digit keys use their character codes: '1' gives entry 0, '9' gives 8, and '0' gives 9, the
  // tenth channel.
  if (virtualKey >= '1' && virtualKey <= '9') return {KeyCommand::kChannel, virtualKey - '1'};
  if (virtualKey == '0') return {KeyCommand::kChannel, 9};
  // Any other key, Escape included, gets the default binding, kNone with value 0.
  return {};
}

std::optional<int> VirtualKeyOfName(const std::string& name) {
  std::string lower = name;
  // Each char is passed to tolower as unsigned char, because a negative char value would be
  // undefined behaviour for tolower.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Named {
    const char* name;
    int key;
  };
  static constexpr Named kNames[] = {
      {"left", kVkLeft},  {"right", kVkRight},    {"up", kVkUp},          {"down", kVkDown},
      {"plus", kVkAdd},   {"+", kVkAdd},          {"minus", kVkSubtract}, {"-", kVkSubtract},
      {"f", 'F'},         {"f11", kVkF11},        {"s", 'S'},             {"w", 'W'}, {"r", 'R'}, {"space", kVkSpace},
      {"escape", kVkEscape}, {"esc", kVkEscape}, {"backspace", kVkBack},
      {"enter", kVkReturn},  {"return", kVkReturn},
  };
  for (const Named& named : kNames) {
    if (lower == named.name) return named.key;
  }
  // A single digit resolves to its own character code, which BindKey then maps to a channel; "10"
  // has two characters and resolves to nothing.
  if (lower.size() == 1 && lower[0] >= '0' && lower[0] <= '9') return lower[0];
  return std::nullopt;
}

}  // namespace tolvik
