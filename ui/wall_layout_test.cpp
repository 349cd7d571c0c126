#include "ui/wall_layout.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(WallLayoutTest, TilesCoverTheAreaExactlyInReadingOrder) {
  const Rect area{0, 17, 240, 209};
  EXPECT_EQ(WallTileRect(area, 4, 0), (Rect{0, 17, 120, 113}));
  EXPECT_EQ(WallTileRect(area, 4, 3), (Rect{120, 113, 240, 209}));
  EXPECT_EQ(WallTileRect(area, 1, 0), area);
  for (int tiles : {1, 4, 9, 16}) {
    long covered = 0;
    for (int i = 0; i < tiles; ++i) {
      const Rect r = WallTileRect(area, tiles, i);
      covered += static_cast<long>(r.Width()) * r.Height();
      EXPECT_EQ(WallTileAt(area, tiles, r.left, r.top), i) << tiles;
      EXPECT_EQ(WallTileAt(area, tiles, r.right - 1, r.bottom - 1), i) << tiles;
    }
    EXPECT_EQ(covered, 240L * 192) << tiles << " tiles overlap or leave gaps";
  }
  EXPECT_EQ(WallTileAt(area, 4, 10, 16), -1);
  EXPECT_EQ(WallTileAt(area, 4, 10, 209), -1);
}

TEST(WallLayoutTest, PictureRectKeepsTheStreamsAspectCentredInItsTile) {
  struct Case {
    Rect tile;
    int width, height;
    Rect expected;
  } cases[] = {
      {{640, 325, 1280, 650}, 640, 480, {743, 325, 1176, 650}},  // 4:3 in a wide tile
      {{640, 325, 1280, 650}, 352, 288, {761, 325, 1158, 650}},  // 11:9 (CIF)
      {{10, 20, 210, 420}, 1920, 1080, {10, 163, 210, 276}},     // 16:9 in a tall tile
      {{0, 0, 640, 360}, 1280, 720, {0, 0, 640, 360}},           // exact fit
      {{5, 5, 105, 85}, 0, 0, {5, 5, 105, 85}},                  // size not known yet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallPictureRect(c.tile, c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// A tile's name: in a band beside or below the picture when it fits there,
// else centred on the picture's bottom edge over a box (never over the
// corners, where cameras write their clock), clipped to the picture.
TEST(WallLayoutTest, NameGoesInABandOrCentredAtThePicturesFoot) {
  struct Case {
    const char* what;
    Rect picture;
    int textWidth, unit;
    WallNamePlace expected;
  } cases[] = {
      {"fills the tile", {0, 0, 640, 360}, 40, 1,
       {{296, 343, 344, 359}, {296, 342, 344, 360}, true}},
      {"band below", {0, 0, 640, 340}, 40, 1, {{3, 343, 638, 359}, {}, false}},
      {"band beside", {60, 0, 580, 360}, 40, 1, {{3, 343, 638, 359}, {}, false}},
      {"band beside too narrow", {30, 0, 610, 360}, 40, 1,
       {{296, 343, 344, 359}, {296, 342, 344, 360}, true}},
      {"device pixels twice", {0, 0, 640, 360}, 80, 2,
       {{272, 326, 368, 358}, {272, 324, 368, 360}, true}},
      {"wider than the picture", {100, 0, 540, 360}, 600, 1,
       {{100, 343, 540, 359}, {100, 342, 540, 360}, true}},
  };
  for (const Case& c : cases) {
    const int textHeight = 16 * c.unit;
    const WallNamePlace place = PlaceWallName(640, 360, c.picture, c.textWidth, textHeight, c.unit);
    EXPECT_EQ(place.text, c.expected.text) << c.what;
    EXPECT_EQ(place.box, c.expected.box) << c.what;
    EXPECT_EQ(place.centred, c.expected.centred) << c.what;
  }
}

TEST(WallLayoutTest, PagesAndFirstChannels) {
  struct Case {
    int tiles, page, first, pages;
  } cases[] = {{4, 1, 0, 4}, {4, 2, 4, 4},  {4, 4, 12, 4},   {4, 9, 12, 4},
               {9, 2, 9, 2}, {16, 1, 0, 1}, {1, 16, 15, 16}, {4, 0, 0, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(WallFirstChannel(c.tiles, c.page), c.first) << c.tiles << "/" << c.page;
    EXPECT_EQ(WallPageCount(c.tiles), c.pages) << c.tiles;
  }
  EXPECT_FALSE(IsWallLayout(2));
}

}  // namespace
}  // namespace tolvik
