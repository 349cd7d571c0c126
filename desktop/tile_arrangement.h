// The arrangements of a layout's tiles: 1, 2x2, 3x3, 4x4, and one large tile
// with 5, 7 or 12 small ones around it. Tiles are numbered in reading order
// (by their top edge, then their left edge), from 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvik {

enum class Arrangement { k1, k2x2, k3x3, k4x4, k1Plus5, k1Plus7, k1Plus12 };

inline constexpr Arrangement kAllArrangements[] = {
    Arrangement::k1,      Arrangement::k2x2,    Arrangement::k3x3,    Arrangement::k4x4,
    Arrangement::k1Plus5, Arrangement::k1Plus7, Arrangement::k1Plus12};

// A tile's place in whole pixels.
struct TileRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TileRect&) const = default;
};

int TileCount(Arrangement arrangement);

// The name used in files and scripts: "1", "4", "9", "16", "1+5", "1+7", "1+12".
std::string ArrangementName(Arrangement arrangement);
std::optional<Arrangement> ParseArrangement(const std::string& name);

// Whether tile `index` is the arrangement's large tile (the only tile of
// "1", the first of the 1+N arrangements).
bool IsLargeTile(Arrangement arrangement, int index);

// The tiles of `arrangement` splitting a `width` x `height` area, in reading
// order. Cells of the underlying grid share the area's pixels evenly (the
// first cells get the remainder), so the tiles cover the area exactly.
std::vector<TileRect> ArrangeTiles(Arrangement arrangement, int width, int height);

}  // namespace tolvik
