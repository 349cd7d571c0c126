/*
 * Resolves each script key name to a key, binds that key and compares the command and value; names
 * or keys with no binding must give nothing.
 */
#include "ui/key_map.h"

#include <gtest/gtest.h>

#include "platform/virtual_keys.h"

namespace tolvik {
namespace {

TEST(KeyMap, KeysSendTheSkinButtonsCodesAndChooseChannels) {
  struct Case {
    const char* name;
    KeyCommand command;
    int value;
  };
  // The PTZ values are the control codes from the skin's button table. Mixed case ("F", "Enter")
  // checks the lowercasing, and "escape" resolves to a key that binds to nothing.
  const Case cases[] = {
      {"left", KeyCommand::kPtz, 11},  {"right", KeyCommand::kPtz, 12},
      {"up", KeyCommand::kPtz, 9},     {"down", KeyCommand::kPtz, 10},
      {"plus", KeyCommand::kPtz, 6},   {"-", KeyCommand::kPtz, 5},
      {"F", KeyCommand::kFullScreen, 0}, {"f11", KeyCommand::kFullScreen, 0},
      {"s", KeyCommand::kSnapshot, 0}, {"w", KeyCommand::kWall, 4},
      {"1", KeyCommand::kChannel, 0},  {"9", KeyCommand::kChannel, 8},
      {"0", KeyCommand::kChannel, 9},  {"escape", KeyCommand::kNone, 0},
      {"backspace", KeyCommand::kBackToWall, 0}, {"Enter", KeyCommand::kConnect, 0},
      {"return", KeyCommand::kConnect, 0}, {"r", KeyCommand::kReplay, 30},
      {"space", KeyCommand::kReplayPause, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<int> key = VirtualKeyOfName(c.name);
    ASSERT_TRUE(key.has_value());
    KeyBinding binding = BindKey(*key);
    EXPECT_EQ(binding.command, c.command);
    EXPECT_EQ(binding.value, c.value);
  }
}

TEST(KeyMap, UnknownNamesAndKeysDoNothing) {
  // Names must match exactly: the empty name, a longer misspelling and two-digit numbers all fail.
  for (const char* name : {"", "ctrl", "10", "f12", "leftt"}) {
    EXPECT_FALSE(VirtualKeyOfName(name).has_value()) << name;
  }
  for (int key : {int{'A'}, int{'Q'}, 0, 0x70 /* F1 */}) {
    EXPECT_EQ(BindKey(key).command, KeyCommand::kNone) << key;
  }
}

}  // namespace
}  // namespace tolvik
