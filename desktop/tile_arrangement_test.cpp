/*
 * Checks each arrangement's name round trip, tile count and large tile, then, for three area sizes
 * that do not divide evenly, that ArrangeTiles covers every pixel exactly once, lists the tiles in
 * reading order and makes the large tile clearly wider than a small one.
 */
#include "desktop/tile_arrangement.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TileArrangement, EveryArrangementCoversTheAreaExactlyInReadingOrder) {
  struct Case {
    Arrangement arrangement;
    const char* name;
    int tiles;
    // In 1+12 the large tile is index 5: reading order puts the four top-row tiles and the left
    // tile of row 1 before it.
    int large;  // index of the large tile, -1: none
  };
  const Case cases[] = {{Arrangement::k1, "1", 1, 0},          {Arrangement::k2x2, "4", 4, -1},
                        {Arrangement::k3x3, "9", 9, -1},       {Arrangement::k4x4, "16", 16, -1},
                        {Arrangement::k1Plus5, "1+5", 6, 0},   {Arrangement::k1Plus7, "1+7", 8, 0},
                        {Arrangement::k1Plus12, "1+12", 13, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArrangementName(c.arrangement), c.name);
    EXPECT_EQ(ParseArrangement(c.name), c.arrangement);
    EXPECT_EQ(TileCount(c.arrangement), c.tiles);
    for (int i = 0; i < c.tiles; ++i) EXPECT_EQ(IsLargeTile(c.arrangement, i), i == c.large) << i;
    // Odd sizes: the remainders go somewhere, nothing overlaps, nothing is left.
    for (auto [width, height] : {std::pair{1917, 1043}, std::pair{640, 480}, std::pair{13, 7}}) {
      const std::vector<TileRect> rects = ArrangeTiles(c.arrangement, width, height);
      ASSERT_EQ(static_cast<int>(rects.size()), c.tiles);
      // One counter per pixel, so any overlap or gap between tiles shows up as a count other than
      // 1.
      std::vector<int> covered(static_cast<size_t>(width) * height, 0);
      for (const TileRect& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y)
          for (int x = r.x; x < r.x + r.width; ++x) ++covered[static_cast<size_t>(y) * width + x];
      }
      for (int count : covered) ASSERT_EQ(count, 1);
      // Each tile must start lower than the one before it, or on the same row further right.
      for (size_t i = 1; i < rects.size(); ++i) {
        const bool after = rects[i].y > rects[i - 1].y ||
                           (rects[i].y == rects[i - 1].y && rects[i].x > rects[i - 1].x);
        EXPECT_TRUE(after) << "tile " << i;
      }
      // The width check needs a wide area: at 13 pixels the 1+12 large tile is 6 wide and tile 0
      // is 4, and 6 is not above 4*3/2.
      if (c.large >= 0 && c.tiles > 1 && width > 100) {
        EXPECT_GT(rects[c.large].width, rects[c.large == 0 ? 1 : 0].width * 3 / 2);
      }
    }
  }
  // Only the listed names parse: "2x2" is refused, because the name of that arrangement is "4".
  EXPECT_EQ(ParseArrangement("2x2"), std::nullopt);
  EXPECT_EQ(ParseArrangement(""), std::nullopt);
  // Index 6 is one past 1+5's last tile, so it is out of range and not large.
  EXPECT_FALSE(IsLargeTile(Arrangement::k1Plus5, 6));
}

}  // namespace
}  // namespace tolvik
