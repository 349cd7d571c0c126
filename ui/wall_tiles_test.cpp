#include "ui/wall_tiles.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(WallTilesTest, SavedLoginsFillTheSmallestLayoutThenPagesOfSixteen) {
  struct Case {
    int count, layout, pages;
  };
  for (const Case c : {Case{1, 4, 1}, Case{4, 4, 1}, Case{5, 9, 1}, Case{9, 9, 1},
                       Case{10, 16, 1}, Case{16, 16, 1}, Case{17, 16, 2}, Case{33, 16, 3}}) {
    EXPECT_EQ(SavedWallLayout(c.count), c.layout) << c.count;
    EXPECT_EQ(SavedWallPageCount(c.count), c.pages) << c.count;
  }
  std::vector<ServerRecord> logins(17);
  for (size_t i = 0; i < logins.size(); ++i) logins[i].note = std::u16string(1, u'a' + i);
  EXPECT_EQ(SavedWallTiles(logins, 1).size(), 16u);
  const std::vector<WallTile> last = SavedWallTiles(logins, 9);  // kept in range
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].name, u"q");
}

TEST(WallTilesTest, EachKindIsNamedWithoutItsPassword) {
  ServerRecord device;
  device.server = u"recorder.example";
  device.port = u"8000";
  ServerRecord rtsp;
  rtsp.kind = kLoginKindRtsp;
  rtsp.address = u"rtsp://admin:secret@cam.example:8554/ch1";
  rtsp.server = rtsp.address;
  ServerRecord onvif;
  onvif.kind = kLoginKindOnvif;
  onvif.server = u"10.0.0.7";
  ServerRecord noted = rtsp;
  noted.note = u"Gate";
  const std::vector<WallTile> tiles = SavedWallTiles({device, rtsp, onvif, noted}, 1);
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].name, u"recorder.example");
  EXPECT_EQ(tiles[1].name, u"cam.example");
  EXPECT_EQ(tiles[2].name, u"10.0.0.7");
  EXPECT_EQ(tiles[3].name, u"Gate");
  for (const WallTile& tile : tiles) EXPECT_EQ(tile.channel, 0);
  EXPECT_EQ(tiles[1].login, rtsp);

  const std::vector<WallTile> page = DeviceWallTiles(device, 4, 2);
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[0].channel, 4);
  EXPECT_EQ(page[0].name, u"cam05");
}

}  // namespace
}  // namespace tolvik
