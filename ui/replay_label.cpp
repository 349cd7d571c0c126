/*
 * Draws an amber "prefix HH:MM:SS" band into the top-left corner of RGB565 pixel buffers. Prepare
 * renders the prefix and each time character once per scale from 1 to kMostScale into cells, using
 * the window's text drawing. Paint then only copies the cells for the scale that matches the
 * buffer's height. Paint draws nothing until Prepare has run.
 */
#include "ui/replay_label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tolvik {
namespace {

constexpr int kBandHeight = 18;  // at scale 1, the video area being 192 high
constexpr int kPad = 4;
// Amber, as the desktop window's replay band.
constexpr uint16_t kBandColour = ((255 >> 3) << 11) | ((170 >> 2) << 5) | (40 >> 3);
constexpr Colour kTextColour = MakeColour(20, 20, 20);
constexpr char16_t kTimeCharacters[] = u"0123456789:";

}  // namespace

// Drops the milliseconds and formats the local zone's hour, minute and second as "HH:MM:SS".
std::u16string TimeOfDayText(int64_t wallMs) {
  const time_t seconds = static_cast<time_t>(wallMs / 1000);
  struct tm local = {};
  localtime_r(&seconds, &local);
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return std::u16string(text, text + strlen(text));
}

ReplayLabel::Cell ReplayLabel::Render(Window& window, const Font& font,
                                      const std::u16string& text, int scale) {
  Cell cell;
  // The text is measured at scale 1 and multiplied; the width is at least 1, so an empty text
  // still gives a usable cell.
  cell.width = std::max(1, window.TextWidth(text, font) * scale);
  cell.height = kBandHeight * scale;
  cell.pixels.assign(static_cast<size_t>(cell.width) * cell.height, kBandColour);
  window.DrawTextOnPixels(cell.pixels.data(), cell.width, Rect{0, 0, cell.width, cell.height},
                          text, kTextColour, TextAlign::kLeft, font, scale);
  return cell;
}

void ReplayLabel::Prepare(Window& window, const Font& font, const std::u16string& prefix) {
  prefix_.clear();
  characters_.clear();
  for (int scale = 1; scale <= kMostScale; ++scale) {
    prefix_.push_back(Render(window, font, prefix + u" ", scale));
    Cells cells;
    for (const char16_t* c = kTimeCharacters; *c; ++c) {
      cells[*c] = Render(window, font, std::u16string(1, *c), scale);
    }
    characters_.push_back(std::move(cells));
  }
}

void ReplayLabel::Paint(uint16_t* pixels, int width, int height,
                        const std::u16string& time) const {
  if (prefix_.empty() || width <= 0 || height <= 0) return;
  // The scale steps every 192 rows and is clamped, so 400 rows gives 2 and 100 rows gives 1.
  const int scale = std::clamp(height / 192, 1, kMostScale);
  const Cells& cells = characters_[scale - 1];
  std::vector<const Cell*> parts{&prefix_[scale - 1]};
  for (char16_t c : time) {
    auto found = cells.find(c);
    // Characters without a cell (anything but digits and the colon) are skipped.
    if (found != cells.end()) parts.push_back(&found->second);
  }
  const int pad = kPad * scale;
  const int bandHeight = std::min(height, kBandHeight * scale);
  int bandWidth = 2 * pad;
  for (const Cell* part : parts) bandWidth += part->width;
  // The band is clipped to the buffer's width, and above to its height.
  bandWidth = std::min(width, bandWidth);
  for (int y = 0; y < bandHeight; ++y) {
    std::fill(pixels + static_cast<size_t>(y) * width,
              pixels + static_cast<size_t>(y) * width + bandWidth, kBandColour);
  }
  int x = pad;
  for (const Cell* part : parts) {
    // A cell that reaches past the band's right edge is cut, and the loop stops once no column is
    // left.
    const int columns = std::min(part->width, bandWidth - x);
    if (columns <= 0) break;
    for (int y = 0; y < bandHeight; ++y) {
      const uint16_t* from = part->pixels.data() + static_cast<size_t>(y) * part->width;
      std::copy(from, from + columns, pixels + static_cast<size_t>(y) * width + x);
    }
    x += part->width;
  }
}

}  // namespace tolvik
