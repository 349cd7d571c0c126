// The camera wall as the window shows it: one CameraWall at a time in the
// video area, its tiles' pictures drawn on the window thread (a new picture
// posts one coalesced message), each tile with a thin separating line, its
// channel name and, while it does not play, its status text; a tile without a
// new picture for 5 seconds, or whose stream lost its connection, keeps the
// last one, dimmed, with the time it came.
//
// Where it draws: Show's `area` is in window coordinates, and the tiles split
// it whatever its size (the skinned window's 240 x 192 video area, or a larger
// layout's video area; at zoom 1 window coordinates are device pixels). In a
// window magnified N times, give SetDetailSurface the window's device-pixel
// layer: the tiles' pictures are then built at N times the tile size and drawn,
// with their lines and texts, at N times `area` on that layer, while the
// window's own picture keeps what the skin drew there. Taps (TileAt) and the
// frame events' rectangles stay in window coordinates.
//
// In a desktop window, give SetAreaSurface the window's video area (device
// pixels): Show's `area` is then in that surface's coordinates (normally all
// of it), each tile's picture is built straight at its size there keeping the
// stream's aspect ratio (centred between black bands), TileAt takes that
// surface's coordinates and the frame events' rectangles are the pictures'
// own, in window coordinates. When the surface changes size, show the wall again
// (ShowAgain) so that the tiles follow it.
//
// Streams: every tile's stream comes from the hub given at construction.
// Showing the same tiles again (another size, another picture scale) keeps
// their streams and only builds new pictures; a page or a login that plays
// other streams replaces only the tiles whose stream differs.
//
// Threads: everything runs on the window thread except the picture listener,
// which runs on the streams' play threads and only reports the frame and
// posts the repaint message. Nothing here waits for the network: the status
// of each stream is read from its supervisor, and streams let go are stopped
// by the hub on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_area_surface.h"
#include "platform/window.h"
#include "stream/stream_hub.h"
#include "ui/camera_wall.h"

namespace tolvik {

class PlayerViewObserver;

// Posted by a tile's play thread when the wall has new pictures to draw.
constexpr uint32_t kMsgWallPictures = kWmUser + 200;
// While pictures keep coming the window gathers them on this timer (one pass
// for every tile's new picture) instead of a message per picture; the window
// kills the timer at each tick and the pass sets it again while it drew.
constexpr int kWallDrawTimer = 200;
constexpr int kWallDrawIntervalMs = 20;
// After the desktop video area changes size, the wall is shown again at the
// new size once it has kept that size this long (a drag resizes many times).
constexpr int kWallResizeTimer = 201;
constexpr int kWallResizeSettleMs = 150;

class WallView {
 public:
  WallView(Window& window, const Font& font, std::atomic<PlayerViewObserver*>& observer,
           StreamHub& streams);
  ~WallView();
  WallView(const WallView&) = delete;
  WallView& operator=(const WallView&) = delete;

  // Shows page `page` of a wall of `tiles` over the current login, in `area`.
  void Show(int tiles, int page, const Rect& area);
  // Draw the tiles at device pixels on `detail`, a layer over a window
  // magnified `zoom` times (null or zoom 1: on the window itself). A shown
  // wall is shown again at the new scale.
  void SetDetailSurface(WindowSurface* detail, int zoom);
  // Draw the tiles on `area` (a desktop window's video area), their texts
  // magnified `textScale` times (the device pixel ratio); null: on the window.
  void SetAreaSurface(VideoAreaSurface* area, int textScale);
  VideoAreaSurface* AreaSurface() const { return areaSurface_; }
  // The shown wall's area (empty when none).
  Rect Area() const { return wall_ ? area_ : Rect{}; }
  // The same tiles again in `area`: their streams play on, their pictures
  // are built anew at the new size.
  void ShowAgain(const Rect& area);
  // Shows the given tiles as page `page` of a wall of `layout`.
  void ShowTiles(int layout, int page, std::vector<WallTile> tiles, const Rect& area);
  // Takes the wall away; the hub stops its streams after their grace.
  void Hide();
  bool IsShown() const { return wall_ != nullptr; }
  // Hides the wall (at exit).
  void StopAll() { Hide(); }
  int Layout() const { return wall_ ? wall_->Layout() : 0; }
  int Page() const { return wall_ ? wall_->Page() : 0; }
  int Tiles() const { return wall_ ? wall_->Tiles() : 0; }
  // The tile under (x, y) (0-based), or -1; and a tile's channel selection.
  int TileAt(int x, int y) const;
  int TileChannel(int tile) const { return wall_ ? wall_->Channel(tile) : -1; }
  // What the tile plays (null when none).
  const WallTile* TileEntry(int tile) const { return wall_ ? wall_->Entry(tile) : nullptr; }

  // The window thread's side: draw the tiles with new pictures (on the
  // message and on kWallDrawTimer), draw every tile, and the once-a-second
  // refresh (dimming, status texts).
  void DrawNewPictures();
  void Paint();
  void Refresh();

  // How many of the shown tiles play with a fresh picture, as last drawn.
  int LiveTiles() const;

  // The desktop status bar's line for a wall, in the current language: what
  // is shown ("4 cameras" or "Saved cameras", the page of `pages` when there
  // are several) and how many of its tiles play.
  static std::u16string StatusLine(int layout, bool saved, int page, int pages, int live,
                                   int tiles);

 private:
  struct TileShown {
    uint64_t pictures = 0;
    bool stale = false;
    bool live = false;    // playing with a fresh picture
    std::u16string text;  // the status line last drawn / reported
  };
  // How many times the tile rectangles' size new tiles' pictures are built at.
  int PictureScale() const;
  // True when it drew.
  bool DrawTile(int index, int64_t nowMs, bool force);
  WindowSurface& Target();

  Window& window_;
  const Font& font_;
  std::atomic<PlayerViewObserver*>& observer_;
  StreamHub& streams_;
  WindowSurface* detail_ = nullptr;
  int detailZoom_ = 1;
  VideoAreaSurface* areaSurface_ = nullptr;
  int areaTextScale_ = 1;
  Rect area_;  // the shown wall's area
  std::unique_ptr<CameraWall> wall_;
  std::vector<TileShown> shown_;
  std::vector<uint16_t> picture_;  // the tile being drawn, at the wall's picture scale
  // Shared with the play threads of the shown wall.
  struct Posting {
    std::atomic<bool> pending{false};
  };
  std::shared_ptr<Posting> posting_ = std::make_shared<Posting>();
};

}  // namespace tolvik
