#include "desktop/stream_tile.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

namespace tolvik {
namespace {

// A tile takes one local MP4 file from a file manager's drag as a recording
// to open; anything else is no recording.
TEST(StreamTileDrop, TakesOneLocalMp4File) {
  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString wanted;
  } cases[] = {
      {"a clip", {QUrl::fromLocalFile("/r/camera 1.mp4")}, "/r/camera 1.mp4"},
      {"upper case", {QUrl::fromLocalFile("/r/A.MP4")}, "/r/A.MP4"},
      {"not an MP4", {QUrl::fromLocalFile("/r/notes.txt")}, ""},
      {"two files", {QUrl::fromLocalFile("/r/a.mp4"), QUrl::fromLocalFile("/r/b.mp4")}, ""},
      {"not local", {QUrl("http://127.0.0.1/a.mp4")}, ""},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    QMimeData data;
    data.setUrls(c.urls);
    EXPECT_EQ(StreamTile::DroppedRecording(data), c.wanted) << c.name;
  }
}

}  // namespace
}  // namespace tolvik
