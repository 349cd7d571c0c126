#include "ui/wall_layout.h"

#include <algorithm>

#include "media/presentation_geometry.h"

namespace tolvik {

bool IsWallLayout(int tiles) { return tiles == 1 || tiles == 4 || tiles == 9 || tiles == 16; }

int WallColumns(int tiles) {
  switch (tiles) {
    case 4:
      return 2;
    case 9:
      return 3;
    case 16:
      return 4;
    default:
      return 1;
  }
}

int WallPageCount(int tiles) {
  if (!IsWallLayout(tiles)) return 1;
  return (kWallCameras + tiles - 1) / tiles;
}

int WallFirstChannel(int tiles, int page) {
  if (!IsWallLayout(tiles)) return 0;
  const int pages = WallPageCount(tiles);
  if (page < 1) page = 1;
  if (page > pages) page = pages;
  return (page - 1) * tiles;
}

Rect WallTileRect(const Rect& area, int tiles, int index) {
  const int columns = WallColumns(tiles);
  const int column = index % columns;
  const int row = index / columns;
  // Edges at i * size / columns: the tiles cover the area exactly, whatever
  // its size.
  auto edge = [](int from, int size, int i, int n) { return from + size * i / n; };
  return Rect{edge(area.left, area.Width(), column, columns),
              edge(area.top, area.Height(), row, columns),
              edge(area.left, area.Width(), column + 1, columns),
              edge(area.top, area.Height(), row + 1, columns)};
}

Rect WallPictureRect(const Rect& tile, int pictureWidth, int pictureHeight) {
  // The same fit as the tile's picture is built with (TilePicture).
  const PictureRect fit = FitPicture(pictureWidth, pictureHeight, tile.Width(), tile.Height());
  return Rect{tile.left + fit.left, tile.top + fit.top, tile.left + fit.left + fit.width,
              tile.top + fit.top + fit.height};
}

int WallTileAt(const Rect& area, int tiles, int x, int y) {
  if (!IsWallLayout(tiles)) return -1;
  for (int index = 0; index < tiles; ++index) {
    const Rect rect = WallTileRect(area, tiles, index);
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) return index;
  }
  return -1;
}

WallNamePlace PlaceWallName(int tileWidth, int tileHeight, const Rect& picture, int textWidth,
                            int textHeight, int unit) {
  const Rect corner{3 * unit, tileHeight - textHeight - unit, tileWidth - 2 * unit,
                    tileHeight - unit};
  const bool inBand = picture.left >= corner.left + textWidth + 2 * unit ||
                      tileHeight - picture.bottom >= textHeight + unit;
  if (inBand) return {corner, Rect{}, false};
  const int boxWidth = std::min(picture.Width(), textWidth + 8 * unit);
  const int left = picture.left + (picture.Width() - boxWidth) / 2;
  const Rect box{left, std::max(picture.top, picture.bottom - textHeight - 2 * unit),
                 left + boxWidth, picture.bottom};
  return {Rect{box.left, box.top + unit, box.right, box.bottom - unit}, box, true};
}

}  // namespace tolvik
