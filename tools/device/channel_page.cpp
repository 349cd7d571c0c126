/*
 * Maps a live-video selection to a page of camera cells and draws each picture of that page.
 * PageForSelection turns selections 0-15 into single cameras and 16-22 into grids of four, nine or
 * sixteen cells. PageComposer splits the output picture into cells with even edges and pastes one
 * test pattern per cell. A cell whose camera lies past the device's camera count gets a "NO VIDEO"
 * panel. A single-camera page draws straight into the picture and needs no cell surfaces.
 */
#include "tools/device/channel_page.h"

#include <algorithm>
#include <string>

#include "tools/device/bitmap_font.h"

namespace tolvik::device {

namespace {

// Clears the low bit, so Even(213) is 212.
constexpr int Even(int v) { return v & ~1; }

}  // namespace

std::optional<ChannelPage> PageForSelection(int selection) {
  if (selection >= 0 && selection < 16) return ChannelPage{selection, 1, 1};
  switch (selection) {
    case 16:
      return ChannelPage{0, 4, 2};
    case 17:
      return ChannelPage{4, 4, 2};
    case 18:
      return ChannelPage{8, 4, 2};
    case 19:
      return ChannelPage{12, 4, 2};
    case 20:
      return ChannelPage{0, 9, 3};
    case 21:
      // Starting at camera 7, the nine cells cover 0-based cameras 7-15, so this page shares
      // cameras 7 and 8 with selection 20.
      return ChannelPage{7, 9, 3};
    case 22:
      return ChannelPage{0, 16, 4};
    default:
      return std::nullopt;
  }
}

bool PageHasVideo(const ChannelPage& page, int cameras) { return page.first < cameras; }

PageComposer::PageComposer(const ChannelPage& page, int cameras, int width, int height)
    : page_(page), cameras_(cameras), width_(width), height_(height) {
  // With no cell surfaces, Draw takes its single-picture branch.
  if (page_.count == 1) return;
  for (int i = 0; i < page_.count; ++i) {
    const Cell c = CellAt(i);
    cells_.emplace_back(c.width, c.height);
  }
}

PageComposer::Cell PageComposer::CellAt(int i) const {
  // Rows are divided by columns too, since every page grid is square. For example, a width of 640
  // with 3 columns puts column 1 at Even(213)=212 to Even(426)=426. The last column and row end
  // exactly at the picture edge, so rounding leaves no strip.
  const int col = i % page_.columns, row = i / page_.columns;
  const int x0 = Even(width_ * col / page_.columns);
  const int x1 = col + 1 == page_.columns ? width_ : Even(width_ * (col + 1) / page_.columns);
  const int y0 = Even(height_ * row / page_.columns);
  const int y1 = row + 1 == page_.columns ? height_ : Even(height_ * (row + 1) / page_.columns);
  return Cell{x0, y0, x1 - x0, y1 - y0};
}

void PageComposer::Draw(YuvImage* picture, int64_t frame, int64_t clock_ms) {
  if (cells_.empty()) {
    DrawTestPattern(picture, PatternInfo{page_.first, frame, clock_ms});
    return;
  }
  for (int i = 0; i < page_.count; ++i) {
    YuvImage& cell = cells_[static_cast<size_t>(i)];
    const int camera = page_.first + i;
    if (camera < cameras_) {
      DrawTestPattern(&cell, PatternInfo{camera, frame, clock_ms});
    } else {
      cell.FillRect(0, 0, cell.width, cell.height, 40, 128, 128);
      const std::string text = "NO VIDEO";
      // Sizes the text to about two thirds of the cell width, with a scale of at least 1.
      const int scale = std::max(1, cell.width * 2 / 3 / TextWidth(text, 1));
      DrawText(&cell, Even((cell.width - TextWidth(text, scale)) / 2),
               Even((cell.height - kGlyphHeight * scale) / 2), scale, text, 180);
    }
    const Cell at = CellAt(i);
    picture->Paste(cell, at.x, at.y);
  }
}

}  // namespace tolvik::device
