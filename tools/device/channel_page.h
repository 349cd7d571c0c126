// What a live-video request asks for: one camera (selections 0-15) or a
// multi-picture page (16-22) that the device composes into one picture, each
// camera's test pattern in a cell of a square grid, in reading order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/device/test_pattern.h"

namespace tolvik::device {

struct ChannelPage {
  int first = 0;    // camera of the first cell, 0-based
  int count = 1;    // cells: 1, 4, 9 or 16
  int columns = 1;  // cells per row, and rows: 1, 2, 3 or 4
};

// The page a raw selection names; nullopt for selections above 22.
// Selection 21 is cameras 8-16 (first 7, nine cells).
std::optional<ChannelPage> PageForSelection(int selection);

// True when the device (with `cameras` cameras) has at least one camera of
// the page; otherwise the request gets no video.
bool PageHasVideo(const ChannelPage& page, int cameras);

// Draws a page picture by picture. Cells are split on even pixel lines;
// a cell whose camera the device lacks is dark grey with "NO VIDEO".
class PageComposer {
 public:
  PageComposer(const ChannelPage& page, int cameras, int width, int height);

  void Draw(YuvImage* picture, int64_t frame, int64_t clock_ms);

  // Picture area of cell i (reading order).
  struct Cell {
    int x, y, width, height;
  };
  Cell CellAt(int i) const;

 private:
  ChannelPage page_;
  int cameras_;
  int width_, height_;
  std::vector<YuvImage> cells_;  // one drawing surface per cell; empty for a single camera
};

}  // namespace tolvik::device
