#include "desktop/tile_arrangement.h"

namespace tolvik {
namespace {

// A tile in grid cells: column, row, and how many cells it spans.
struct Cell {
  int column;
  int row;
  int span;
};

struct Grid {
  int cells;  // columns = rows
  std::vector<Cell> tiles;
};

// The large tile spans `large` cells in the top left corner of a grid of
// `cells` x `cells`; the small tiles fill the rest in reading order.
Grid LargeWithSmall(int cells, int large) {
  Grid grid{cells, {{0, 0, large}}};
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      if (row < large && column < large) continue;
      grid.tiles.push_back({column, row, 1});
    }
  }
  return grid;
}

// 1+12: the large tile in the middle of a 4 x 4 grid, the small ones around it.
Grid Centred() {
  Grid grid{4, {}};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (row == 1 && column == 1) {
        grid.tiles.push_back({1, 1, 2});
      } else if (!(row >= 1 && row <= 2 && column >= 1 && column <= 2)) {
        grid.tiles.push_back({column, row, 1});
      }
    }
  }
  return grid;
}

Grid Square(int cells) {
  Grid grid{cells, {}};
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) grid.tiles.push_back({column, row, 1});
  }
  return grid;
}

Grid GridOf(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::k1: return Square(1);
    case Arrangement::k2x2: return Square(2);
    case Arrangement::k3x3: return Square(3);
    case Arrangement::k4x4: return Square(4);
    case Arrangement::k1Plus5: return LargeWithSmall(3, 2);
    case Arrangement::k1Plus7: return LargeWithSmall(4, 3);
    case Arrangement::k1Plus12: return Centred();
  }
  return Square(1);
}

// Where cell boundary `i` of `cells` lies along `length` pixels.
int Boundary(int i, int cells, int length) {
  const int base = length / cells;
  const int extra = length % cells;
  return i * base + (i < extra ? i : extra);
}

}  // namespace

int TileCount(Arrangement arrangement) {
  return static_cast<int>(GridOf(arrangement).tiles.size());
}

std::string ArrangementName(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::k1: return "1";
    case Arrangement::k2x2: return "4";
    case Arrangement::k3x3: return "9";
    case Arrangement::k4x4: return "16";
    case Arrangement::k1Plus5: return "1+5";
    case Arrangement::k1Plus7: return "1+7";
    case Arrangement::k1Plus12: return "1+12";
  }
  return "1";
}

std::optional<Arrangement> ParseArrangement(const std::string& name) {
  for (Arrangement arrangement : kAllArrangements) {
    if (ArrangementName(arrangement) == name) return arrangement;
  }
  return std::nullopt;
}

bool IsLargeTile(Arrangement arrangement, int index) {
  const Grid grid = GridOf(arrangement);
  if (index < 0 || index >= static_cast<int>(grid.tiles.size())) return false;
  return grid.tiles.size() == 1 || grid.tiles[index].span > 1;
}

std::vector<TileRect> ArrangeTiles(Arrangement arrangement, int width, int height) {
  const Grid grid = GridOf(arrangement);
  std::vector<TileRect> rects;
  rects.reserve(grid.tiles.size());
  for (const Cell& cell : grid.tiles) {
    const int left = Boundary(cell.column, grid.cells, width);
    const int right = Boundary(cell.column + cell.span, grid.cells, width);
    const int top = Boundary(cell.row, grid.cells, height);
    const int bottom = Boundary(cell.row + cell.span, grid.cells, height);
    rects.push_back({left, top, right - left, bottom - top});
  }
  return rects;
}

}  // namespace tolvik
