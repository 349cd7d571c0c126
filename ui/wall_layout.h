// Where the tiles of a camera wall go: 1, 4, 9 or 16 tiles in a square grid
// filling the video area, numbered in reading order, and which cameras a page
// of the wall shows.
#pragma once

#include "platform/image.h"

namespace tolvik {

constexpr int kWallCameras = 16;  // cameras of a login

bool IsWallLayout(int tiles);
// Tiles per row (1, 2, 3 or 4).
int WallColumns(int tiles);
// Pages of a wall over the 16 cameras (16, 4, 2 or 1).
int WallPageCount(int tiles);
// Page 1.. (kept in range) -> the channel selection (0-15) of its first tile.
int WallFirstChannel(int tiles, int page);
// Tile `index` (0-based, reading order) of `area`; neighbours share no pixel.
Rect WallTileRect(const Rect& area, int tiles, int index);
// Where a tile shows a picture of pictureWidth x pictureHeight that keeps its
// aspect ratio: the largest such rectangle inside `tile`, centred (the whole
// tile for a picture of unknown size).
Rect WallPictureRect(const Rect& tile, int pictureWidth, int pictureHeight);
// Where a tile writes its name, in the tile's own pixels (tileWidth x
// tileHeight, its picture at `picture`, `unit` pixels per window pixel, the
// text textWidth x textHeight of these pixels): at the bottom left in the
// band beside or below the picture when it fits there (no box); else
// centred on the picture's bottom edge over a box as wide as the text, to be
// darkened, away from the corners where cameras write their own clock and
// name.
struct WallNamePlace {
  Rect text;
  Rect box;  // empty: none
  bool centred = false;
};
WallNamePlace PlaceWallName(int tileWidth, int tileHeight, const Rect& picture, int textWidth,
                            int textHeight, int unit);
// The tile under (x, y), or -1.
int WallTileAt(const Rect& area, int tiles, int x, int y);

}  // namespace tolvik
