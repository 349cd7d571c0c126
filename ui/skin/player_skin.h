// The player screen's skin: the base skin plus seventeen player buttons. The
// ten PTZ and lens buttons send a control code while held; the photo button
// asks for a snapshot.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ui/skin/skin_file.h"

namespace tolvik {

enum class PlayerButtonId : int {
  kPlay,
  kStop,
  kTime,
  kPlaylistView,
  kMediaView,
  kControlAdd,
  kControlReduce,
  kControlLeft,
  kControlRight,
  kControlTop,
  kControlDown,
  kControlCircleAdd,
  kControlCircleReduce,
  kControlFocusAdd,
  kControlFocusReduce,
  kControlPhoto,
  kSetup,
};
inline constexpr int kPlayerButtonCount = 17;

// Block names, in the order a load parses them.
inline constexpr std::string_view kPlayerButtonNames[kPlayerButtonCount] = {
    "PlayButton",
    "StopButton",
    "Time",
    "PlaylistView",
    "MediaView",
    "ControladdButton",
    "ControlreduceButton",
    "ControlleftButton",
    "ControlrightButton",
    "ControltopButton",
    "ControldownButton",
    "ControlCircleaddBtn",
    "ControlCirclereduceBtn",
    "ControlFocusaddBtn",
    "ControlFocusreduceBtn",
    "ControlPhotoBtn",
    "SetupButton",
};

// The PTZ and lens buttons with their control codes, in the order a pen-down
// tests them (the first hit wins). Code 0 means stop.
struct PtzButton {
  PlayerButtonId id;
  int controlCode;
};
inline constexpr std::array<PtzButton, 10> kPtzButtons = {{
    {PlayerButtonId::kControlAdd, 6},
    {PlayerButtonId::kControlReduce, 5},
    {PlayerButtonId::kControlLeft, 11},
    {PlayerButtonId::kControlRight, 12},
    {PlayerButtonId::kControlTop, 9},
    {PlayerButtonId::kControlDown, 10},
    {PlayerButtonId::kControlCircleAdd, 7},
    {PlayerButtonId::kControlCircleReduce, 8},
    {PlayerButtonId::kControlFocusAdd, 13},
    {PlayerButtonId::kControlFocusReduce, 14},
}};
inline constexpr int kStopControlCode = 0;

// An optional block: the key back to the camera wall. The Background leaves
// its place empty; the key's look is cut from Buttons at (PushedLeft,
// PushedTop) and drawn only while the live view was opened from a wall.
inline constexpr std::string_view kWallButtonName = "WallButton";

// The skin the client loads, relative to the program directory.
inline constexpr std::u16string_view kPlayerSkinRelativePath = u"/skin/RuvuzedudEdiz.pds";

class PlayerSkin : public SkinFile {
 public:
  PlayerSkin() = default;
  ~PlayerSkin() override;

  // Reads the file and parses the seventeen player buttons, the wall key,
  // "ViewPort" and "Files". When the file cannot be opened the skin stays empty.
  void Load(std::u16string& path) override;
  // Draws "PlayButton" pushed again when it is marked pushed.
  void RedrawPushed() override;

  // Parses a skin text already in memory; pictures come from `directory`.
  void LoadText(std::string text, const std::u16string& directory);

  SkinButton& Button(PlayerButtonId id) { return buttons_[static_cast<int>(id)]; }
  const SkinButton& Button(PlayerButtonId id) const { return buttons_[static_cast<int>(id)]; }

  // The key back to the wall (zero-sized when the skin has none).
  const SkinButton& WallButton() const { return wallButton_; }
  bool HasWallButton() const { return wallButton_.width > 0 && wallButton_.height > 0; }
  // Shows the key (its look from Buttons) or takes it away (Background).
  void DrawWallButton(bool shown);

  // "<program directory>/skin/RuvuzedudEdiz.pds", or an installation's own
  // copy when the program directory has none.
  static std::u16string DefaultPath();

 private:
  std::array<SkinButton, kPlayerButtonCount> buttons_{};
  SkinButton wallButton_{};
};

}  // namespace tolvik
