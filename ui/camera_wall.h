// A page of tiles, each with its own stream pipeline and connection: the
// consecutive cameras of a device login, or any logins (ui/wall_tiles.h). The wall's thread connects the
// tiles, notices connections that failed, were refused or were lost, and
// retries each on its own with back-off (1, 2, 4, 8, 16, then every 30 s) for
// as long as the wall lives. The window thread only reads tile states and
// pictures; it never waits for the network.
//
// Lifetime: Start() begins connecting; RequestStop() returns at once and the
// wall's thread then stops every tile's pipeline (each within the session's
// close bound); the destructor waits for that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/tile_picture.h"
#include "platform/image.h"
#include "shell/session_settings.h"
#include "shell/worker_thread.h"
#include "ui/wall_tiles.h"

namespace tolvik {

class StreamPipeline;
class TcpSocket;

// A tile that has shown no new picture for this long is stale: its last
// picture is dimmed with the time it came.
constexpr int kWallStaleMs = 5000;

class CameraWall : public WorkerThread {
 public:
  // Told on a tile's play thread after each new picture (tile from 0; the
  // decoded picture's size).
  using PictureListener = std::function<void(int tile, uint32_t timeStamp, int width, int height)>;

  // Makes each connection's socket (tests hand in fakes); empty: real ones.
  using SocketMaker = std::function<std::unique_ptr<TcpSocket>()>;

  // tiles: 1, 4, 9 or 16; page from 1; area: the video area in window
  // coordinates, split into the tiles; pictureScale: each tile's picture is
  // built at this many times its rectangle's size (a magnified window's
  // device pixels); fit: whether each tile's picture fills the tile or keeps
  // its stream's aspect ratio (WallPictureRect).
  CameraWall(int tiles, int page, ServerRecord login, const Rect& area, PictureListener listener,
             int pictureScale = 1, SocketMaker makeSocket = {}, TileFit fit = TileFit::kStretch);
  // The given tiles (at most `layout`) as page `page` of a wall of `layout`.
  CameraWall(int layout, int page, std::vector<WallTile> tiles, const Rect& area,
             PictureListener listener, int pictureScale = 1, SocketMaker makeSocket = {},
             TileFit fit = TileFit::kStretch);
  ~CameraWall() override;

  int Run() override;

  int Tiles() const { return static_cast<int>(tiles_.size()); }
  int Layout() const { return layout_; }
  int Page() const { return page_; }
  // The channel selection (0-15) of a tile, and its place in the window.
  int Channel(int tile) const;
  Rect TileRect(int tile) const;
  // How many times larger than TileRect the tiles' pictures are.
  int PictureScale() const { return pictureScale_; }
  TileFit Fit() const { return fit_; }
  // What a tile plays (null when there is no such tile).
  const WallTile* Entry(int tile) const;

  // What a tile shows, for the window thread.
  struct TileView {
    TilePicture::State picture;
    bool playing = false;  // connected and the stream described
    std::string status;    // GBK; empty while the tile plays
  };
  // The tile's state, and its picture into `picture` (TileRect's size times
  // PictureScale) when it has one.
  TileView View(int tile, std::vector<uint16_t>* picture) const;

 private:
  struct Tile;
  void Supervise(Tile& tile, int64_t now);
  void SuperviseStream(Tile& tile, int64_t now);
  void StopTile(Tile& tile);
  // Stops every tile's pipeline at the same time, each on its own thread.
  void StopAllTiles();
  void Publish(Tile& tile, bool playing, std::string status);

  const int layout_;
  const int page_;
  const int pictureScale_;
  const TileFit fit_;
  const SocketMaker makeSocket_;
  std::vector<std::unique_ptr<Tile>> tiles_;
};

}  // namespace tolvik
