// The label written on every replayed picture in the skinned window: a
// "Replay" prefix and the picture's time of day on an amber band at the top
// left, so that a replayed picture is never taken for live. Pictures are drawn
// on the replay player's thread, where the window may not draw text: the
// prefix and the characters of a time ("0"-"9", ":") are drawn once on the
// window thread (Prepare) and only copied afterwards (Paint).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tolvik {

// "HH:MM:SS" of a wall-clock time (ms since 1970) in local time.
std::u16string TimeOfDayText(int64_t wallMs);

class ReplayLabel {
 public:
  // Window thread, while no picture is painted. Prepares the text magnified
  // 1 to kMostScale times (pictures of any size up to full screen).
  void Prepare(Window& window, const Font& font, const std::u16string& prefix);
  // Any thread: writes the prefix and `time` (characters not prepared are
  // left out) onto width x height pixels, magnified as large as the picture
  // is against the 240 x 192 video area.
  void Paint(uint16_t* pixels, int width, int height, const std::u16string& time) const;

  static constexpr int kMostScale = 8;

 private:
  struct Cell {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;
  };
  using Cells = std::map<char16_t, Cell>;
  static Cell Render(Window& window, const Font& font, const std::u16string& text, int scale);
  // Per scale (index scale - 1): the prefix and the characters.
  std::vector<Cell> prefix_;
  std::vector<Cells> characters_;
};

}  // namespace tolvik
