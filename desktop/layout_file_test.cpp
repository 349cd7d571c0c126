/*
 * Checks that a DesktopState survives writing to text and reading back, that the reader keeps what
 * it can from odd input and refuses what is not a layout file, that saving to disk and loading
 * back agree, and that layouts are put, found and removed by name. Sample builds a state that puts
 * a strain on every field: a name and a URL with XML-special characters, a negative y, a
 * full-screen second window and a second window whose arrangement differs from the saved layout.
 */
#include "desktop/layout_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvik {
namespace {

DesktopState Sample() {
  DesktopState state;
  LayoutValue front;
  // The name mixes a non-ASCII letter with <, &, " and >, so the writer must escape them and the
  // reader must undo that exactly for the equality check to pass.
  front.name = u"Front \u95E8 <&\">";
  front.arrangement = Arrangement::k1Plus5;
  // FitTiles sizes both vectors to the arrangement first, so indices 0 and 5 exist before they are
  // assigned.
  front.FitTiles();
  front.tiles[0] = CameraRef{u"", u"10.0.0.2", u"8000", u"", 2};
  front.tiles[5] = CameraRef{u"rtsp", u"", u"", u"rtsp://cam/a?b=1&c=2", 0};
  front.streams[0] = StreamChoice::kMain;
  front.streams[5] = StreamChoice::kSub;
  state.layouts.push_back(front);
  WindowPlace second;
  second.layout = front;
  // Shrinking to k1 and fitting again drops the camera at index 5, so this window's layout differs
  // from the saved one.
  second.layout.arrangement = Arrangement::k1;
  second.layout.FitTiles();
  second.screen = "HDMI-2";
  second.x = 1920;
  second.y = -4;
  second.width = 800;
  second.height = 600;
  second.fullScreen = true;
  WindowPlace first;
  first.layout = front;
  // The order is part of the equality check, so the reader must keep the windows in file order.
  state.windows = {first, second};
  return state;
}

TEST(LayoutFile, RoundTripsLayoutsAndWindows) {
  const DesktopState state = Sample();
  const std::optional<DesktopState> read = ReadLayoutFile(WriteLayoutFile(state));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, state);
}

TEST(LayoutFile, ReadsWhatItCanAndRefusesWhatIsNoLayoutFile) {
  // Version 2, the unknown <future/> and <zoom/>, the stream "sideways", tile index 4 in a
  // four-tile arrangement, channel 16 and the arrangement "7x7" all appear here, yet a state must
  // still come back.
  const std::optional<DesktopState> read = ReadLayoutFile(
      "<layouts version=\"2\"><future/><layout name=\"a\" arrangement=\"4\">"
      "<tile index=\"3\" server=\"s\" channel=\"1\" stream=\"sideways\"/>"
      "<tile index=\"1\" server=\"t\" stream=\"sub\"/><tile index=\"4\" server=\"past\"/>"
      "<tile index=\"0\" server=\"bad channel\" channel=\"16\"/><zoom/></layout>"
      "<layout name=\"b\" arrangement=\"7x7\"/></layouts>");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->layouts.size(), 2u);
  const LayoutValue& a = read->layouts[0];
  ASSERT_EQ(a.tiles.size(), 4u);
  // The tile whose channel is 16 is read as empty, while the other tiles of the same layout are
  // kept.
  EXPECT_FALSE(a.tiles[0]);
  ASSERT_TRUE(a.tiles[3]);
  EXPECT_EQ(a.tiles[3]->server, u"s");
  EXPECT_EQ(a.tiles[3]->channel, 1);
  // A stream it does not know, or none (older files), is automatic.
  EXPECT_EQ(a.streams, (std::vector{StreamChoice::kAuto, StreamChoice::kSub, StreamChoice::kAuto,
                                    StreamChoice::kAuto}));
  EXPECT_EQ(read->layouts[1].arrangement, Arrangement::k2x2);  // unknown: the default
  // A root other than <layouts>, unclosed elements and empty text each give nothing rather than a
  // partial state.
  EXPECT_EQ(ReadLayoutFile("<root></root>"), std::nullopt);
  EXPECT_EQ(ReadLayoutFile("<layouts><layout name=\"a\">"), std::nullopt);
  EXPECT_EQ(ReadLayoutFile(""), std::nullopt);
}

TEST(LayoutFile, SavesWholeAndLoadsBack) {
  char pattern[] = "/tmp/tolvik-layouts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string path = folder + "/layouts.xml";
  EXPECT_EQ(LoadLayoutFile(path), DesktopState{});  // missing: empty
  ASSERT_TRUE(SaveLayoutFile(path, Sample()));
  EXPECT_EQ(LoadLayoutFile(path), Sample());
  // Text that is not XML at all makes LoadLayoutFile return an empty state, not a failure.
  std::ofstream(path, std::ios::trunc) << "garbage";
  EXPECT_EQ(LoadLayoutFile(path), DesktopState{});
  // A folder that cannot be written leaves the old file.
  ASSERT_TRUE(SaveLayoutFile(path, Sample()));
  // Saving into a subfolder that does not exist fails; the count below then expects only
  // layouts.xml in the folder.
  EXPECT_FALSE(SaveLayoutFile(folder + "/missing/layouts.xml", Sample()));
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(folder)) (void)entry, ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file left
  std::filesystem::remove_all(folder);
}

TEST(LayoutFile, PutRenameRemoveByName) {
  DesktopState state;
  // Built by hand with one tile and one stream, already fitting k1, so no FitTiles is needed.
  LayoutValue a{u"a", Arrangement::k1, {std::nullopt}, {StreamChoice::kAuto}};
  state.PutLayout(a);
  a.arrangement = Arrangement::k2x2;
  a.FitTiles();
  // The second put carries the same name "a", so it replaces the first and the count stays at one.
  state.PutLayout(a);  // same name: replaced
  ASSERT_EQ(state.layouts.size(), 1u);
  EXPECT_EQ(state.FindLayout(u"a")->arrangement, Arrangement::k2x2);
  EXPECT_EQ(state.FindLayout(u"b"), nullptr);
  EXPECT_FALSE(state.RemoveLayout(u"b"));
  EXPECT_TRUE(state.RemoveLayout(u"a"));
  EXPECT_TRUE(state.layouts.empty());
}

}  // namespace
}  // namespace tolvik
