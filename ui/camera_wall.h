// A page of tiles, each showing one supervised stream of the view's hub: the
// consecutive cameras of a device login, or any logins (ui/wall_tiles.h). A
// tile holds its stream (its login, its channel, LoginStream::kWallTile) and a
// TilePicture built at the tile's size, attached to the stream's pictures.
// The streams connect and recover by themselves; the wall has no thread and
// only reads them.
//
// A wall made while another still holds some of its streams (the same tiles
// at another size or picture scale, a page that keeps a tile) gets those
// streams running from the hub: only its pictures are new, and each starts
// from the previous wall's picture of the same stream, scaled, so nothing
// goes black while the next picture comes. Make the new wall before letting
// the old one go.
//
// Threads: make, read and destroy a wall on one thread (the window's); the
// picture listener runs on the streams' play threads. Neither making nor
// destroying a wall waits for the network: the hub starts and stops streams
// on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/tile_picture.h"
#include "platform/image.h"
#include "stream/stream_hub.h"
#include "stream/stream_state.h"
#include "ui/wall_tiles.h"

namespace tolvik {

// The key of a tile's stream.
StreamKey WallTileKey(const WallTile& tile);

class CameraWall {
 public:
  // Told on a stream's play thread after each new picture of a tile (tile
  // from 0; the decoded picture's size).
  using PictureListener = std::function<void(int tile, uint32_t timeStamp, int width, int height)>;

  // The given tiles (at most `layout`) as page `page` of a wall of `layout`,
  // in `area` (window coordinates) split into the tiles. pictureScale: each
  // tile's picture is built at this many times its rectangle's size (a
  // magnified window's device pixels); fit: whether each picture fills its
  // tile or keeps its stream's aspect ratio (WallPictureRect). previous: a
  // wall still shown whose pictures the tiles of the same stream start from.
  CameraWall(StreamHub& hub, int layout, int page, std::vector<WallTile> tiles, const Rect& area,
             PictureListener listener, int pictureScale = 1, TileFit fit = TileFit::kStretch,
             const CameraWall* previous = nullptr);
  // Detaches the pictures and lets the streams go (the hub keeps each for
  // its grace, then stops it on its own thread).
  ~CameraWall();
  CameraWall(const CameraWall&) = delete;
  CameraWall& operator=(const CameraWall&) = delete;

  int Tiles() const { return static_cast<int>(tiles_.size()); }
  int Layout() const { return layout_; }
  int Page() const { return page_; }
  // The channel selection (0-15) of a tile, and its place in the window.
  int Channel(int tile) const;
  Rect TileRect(int tile) const;
  // How many times larger than TileRect the tiles' pictures are.
  int PictureScale() const { return pictureScale_; }
  TileFit Fit() const { return fit_; }
  // What a tile plays, and its stream (null when there is no such tile).
  const WallTile* Entry(int tile) const;
  const StreamSupervisor* Stream(int tile) const;
  // The size of the tile's stream's newest picture (0 x 0 before the first).
  struct PictureSize {
    int width = 0;
    int height = 0;
  };
  PictureSize StreamSize(int tile) const;

  // Notes, at `nowMs`, since when each tile's stream has been connecting;
  // call it on every pass before View.
  void Follow(int64_t nowMs);

  // What a tile shows, for the window thread.
  struct TileView {
    TilePicture::State picture;
    StreamState state = StreamState::kStopped;
    bool stale = false;   // the last picture is not live (old, or its attempt ended): dimmed
    bool live = false;    // playing with a fresh picture
    std::u16string text;  // written across the tile; empty while it plays
  };
  // The tile's state read at `nowMs`, and its picture into `picture`
  // (TileRect's size times PictureScale) when it has one.
  TileView View(int tile, int64_t nowMs, std::vector<uint16_t>* picture) const;

 private:
  struct Tile;

  const int layout_;
  const int page_;
  const int pictureScale_;
  const TileFit fit_;
  std::vector<std::unique_ptr<Tile>> tiles_;
};

}  // namespace tolvik
