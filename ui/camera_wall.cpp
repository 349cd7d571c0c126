#include "ui/camera_wall.h"

#include <algorithm>

#include "shell/status_texts.h"
#include "ui/wall_layout.h"

namespace tolvik {

StreamKey WallTileKey(const WallTile& tile) {
  return StreamKey{tile.login, tile.channel, LoginStream::kWallTile};
}

struct CameraWall::Tile {
  Tile(WallTile entry, Rect rect, std::shared_ptr<StreamSupervisor> stream)
      : entry(std::move(entry)), rect(rect), stream(std::move(stream)) {}
  const WallTile entry;
  const Rect rect;
  const std::shared_ptr<StreamSupervisor> stream;
  std::unique_ptr<TilePicture> picture;  // attached to the stream while the tile lives
  // The newest picture's size (width << 16 | height), written on the play thread.
  std::shared_ptr<std::atomic<uint32_t>> streamSize = std::make_shared<std::atomic<uint32_t>>(0);
  // The window thread's notes: the attempt seen connecting, and since when.
  int connectingAttempt = -1;
  int64_t connectingSinceMs = 0;
};

CameraWall::CameraWall(StreamHub& hub, int layout, int page, std::vector<WallTile> tiles,
                       const Rect& area, PictureListener listener, int pictureScale, TileFit fit,
                       const CameraWall* previous)
    : layout_(IsWallLayout(layout) ? layout : 4),
      page_(std::max(page, 1)),
      pictureScale_(pictureScale < 1 ? 1 : pictureScale),
      fit_(fit) {
  for (int i = 0; i < layout_ && i < static_cast<int>(tiles.size()); ++i) {
    // The hub hands back the running stream of the key when there is one.
    std::shared_ptr<StreamSupervisor> stream = hub.Acquire(WallTileKey(tiles[i]));
    auto tile = std::make_unique<Tile>(std::move(tiles[i]), WallTileRect(area, layout_, i),
                                       std::move(stream));
    std::shared_ptr<std::atomic<uint32_t>> size = tile->streamSize;
    tile->picture = std::make_unique<TilePicture>(
        tile->rect.Width() * pictureScale_, tile->rect.Height() * pictureScale_,
        [i, listener, size](uint32_t timeStamp, int width, int height) {
          size->store((static_cast<uint32_t>(width) << 16) | (static_cast<uint32_t>(height) & 0xFFFF),
                      std::memory_order_relaxed);
          if (listener) listener(i, timeStamp, width, height);
        },
        fit_);
    // A tile of a stream the previous wall shows starts from its picture
    // and its notes.
    for (int j = 0; previous && j < previous->Tiles(); ++j) {
      const Tile& before = *previous->tiles_[j];
      if (before.stream != tile->stream) continue;
      tile->picture->StartFrom(*before.picture);
      tile->streamSize->store(before.streamSize->load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
      tile->connectingAttempt = before.connectingAttempt;
      tile->connectingSinceMs = before.connectingSinceMs;
      break;
    }
    tile->stream->Pictures().Attach(tile->picture.get());
    tiles_.push_back(std::move(tile));
  }
}

CameraWall::~CameraWall() {
  // Once detached, no play thread calls the picture any more.
  for (auto& tile : tiles_) tile->stream->Pictures().Detach(tile->picture.get());
}

int CameraWall::Channel(int tile) const {
  return tile >= 0 && tile < Tiles() ? tiles_[tile]->entry.channel : -1;
}

const WallTile* CameraWall::Entry(int tile) const {
  return tile >= 0 && tile < Tiles() ? &tiles_[tile]->entry : nullptr;
}

const StreamSupervisor* CameraWall::Stream(int tile) const {
  return tile >= 0 && tile < Tiles() ? tiles_[tile]->stream.get() : nullptr;
}

CameraWall::PictureSize CameraWall::StreamSize(int tile) const {
  if (tile < 0 || tile >= Tiles()) return {};
  const uint32_t size = tiles_[tile]->streamSize->load(std::memory_order_relaxed);
  return {static_cast<int>(size >> 16), static_cast<int>(size & 0xFFFF)};
}

Rect CameraWall::TileRect(int tile) const {
  return tile >= 0 && tile < Tiles() ? tiles_[tile]->rect : Rect{};
}

void CameraWall::Follow(int64_t nowMs) {
  for (auto& tile : tiles_) {
    if (tile->stream->State() != StreamState::kConnecting) {
      tile->connectingAttempt = -1;
      continue;
    }
    const int attempt = tile->stream->Attempts();
    if (attempt != tile->connectingAttempt) {
      tile->connectingAttempt = attempt;
      tile->connectingSinceMs = nowMs;
    }
  }
}

CameraWall::TileView CameraWall::View(int index, int64_t nowMs,
                                      std::vector<uint16_t>* picture) const {
  TileView view;
  if (index < 0 || index >= Tiles()) return view;
  const Tile& tile = *tiles_[index];
  view.picture = tile.picture->Copy(picture);
  const StreamStatus status = tile.stream->Status();
  view.state = status.state;
  // The tile's own picture tells when it last changed; a tile made after the
  // stream went quiet has only the stream's word for it. A picture of an
  // attempt that has ended, or one older than kStaleAfterMs, is not live:
  // it stays dimmed with its time until the stream plays again, unless
  // the stream was refused for good, which says why.
  const int64_t lastPictureMs =
      view.picture.hasPicture ? view.picture.pictureMs : status.lastPictureMs;
  view.stale = IsStalePicture(status, lastPictureMs, nowMs);
  if (view.stale && status.recovering && status.state == StreamState::kPlaying) {
    // Damaged pictures are held back: the last intact one stays, dimmed
    // once it is old.
    view.text = RecoveringText();
  } else if (view.stale) {
    view.text = NoVideoSinceText(lastPictureMs, nowMs);
  } else if (status.state == StreamState::kConnecting && tile.entry.login.IsDevice() &&
             tile.connectingAttempt >= 0 && nowMs - tile.connectingSinceMs > kStaleAfterMs) {
    // Connected for a while, but the device sends nothing for this camera.
    view.text = Tr(u"No video", u"无视频");
  } else if (status.state != StreamState::kPlaying) {
    view.text = StreamStatusText(status, nowMs);
  } else if (!view.picture.hasPicture) {
    view.text = Tr(u"No video", u"无视频");
  } else if (status.recovering) {
    view.text = RecoveringText();
  }
  view.live = status.state == StreamState::kPlaying && view.picture.hasPicture && !view.stale;
  return view;
}

}  // namespace tolvik
