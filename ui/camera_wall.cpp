#include "ui/camera_wall.h"

#include <algorithm>
#include <thread>

#include "media/stream_pipeline.h"
#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "shell/status_texts.h"
#include "stream/login_source.h"
#include "stream/stream_state.h"
#include "ui/wall_layout.h"

namespace tolvik {
namespace {

constexpr int kSuperviseSliceMs = 50;

// What ended a tile's connection, as a status text.
std::string EndText(DeviceSession& session) {
  switch (session.GetState()) {
    case kStateBadUser:
      return GetStatusText(StatusText::kInvalidUser);
    case kStateLoginFailed:
      return GetStatusText(StatusText::kLoginFailed);
    case kStateUnsupportedDevice:
      return GetStatusText(StatusText::kInvalidDevice);
    case kStateConnectionLost:
    case kStatePlaying:
      return GetStatusText(StatusText::kOffline);
    default: {
      std::string text = session.LastStatusText();
      return text.empty() ? GetStatusText(StatusText::kFailConnect) : text;
    }
  }
}

}  // namespace

struct CameraWall::Tile {
  Tile(int index, WallTile entry, Rect rect, int scale, TileFit fit, PictureListener listener)
      : index(index),
        channel(entry.channel),
        entry(std::move(entry)),
        rect(rect),
        picture(
            rect.Width() * scale, rect.Height() * scale,
            [index, listener](uint32_t timeStamp, int width, int height) {
              if (listener) listener(index, timeStamp, width, height);
            },
            fit) {}
  const int index;
  const int channel;
  const WallTile entry;
  const Rect rect;
  TilePicture picture;  // outlives the pipeline that feeds it
  // The wall's thread only.
  std::unique_ptr<StreamPipeline> pipeline;
  int failures = 0;
  int64_t nextAttemptMs = 0;
  uint64_t picturesAtConnect = 0;
  int64_t connectedMs = 0;
  // Published by the wall's thread for the window thread.
  mutable std::mutex mutex;
  bool playing = false;
  std::string status;  // GBK
};

CameraWall::CameraWall(int tiles, int page, ServerRecord login, const Rect& area,
                       PictureListener listener, int pictureScale, SocketMaker makeSocket,
                       TileFit fit)
    : CameraWall(IsWallLayout(tiles) ? tiles : 4,
                 std::min(std::max(page, 1), WallPageCount(IsWallLayout(tiles) ? tiles : 4)),
                 DeviceWallTiles(login, IsWallLayout(tiles) ? tiles : 4, page), area,
                 std::move(listener), pictureScale, std::move(makeSocket), fit) {}

CameraWall::CameraWall(int layout, int page, std::vector<WallTile> tiles, const Rect& area,
                       PictureListener listener, int pictureScale, SocketMaker makeSocket,
                       TileFit fit)
    : layout_(IsWallLayout(layout) ? layout : 4),
      page_(std::max(page, 1)),
      pictureScale_(pictureScale < 1 ? 1 : pictureScale),
      fit_(fit),
      makeSocket_(std::move(makeSocket)) {
  for (int i = 0; i < layout_ && i < static_cast<int>(tiles.size()); ++i) {
    tiles_.push_back(std::make_unique<Tile>(i, std::move(tiles[i]), WallTileRect(area, layout_, i),
                                            pictureScale_, fit_, listener));
  }
}

CameraWall::~CameraWall() {
  RequestStop();
  WaitForExit();
  // Never started: nothing connected, but be sure.
  StopAllTiles();
}

int CameraWall::Channel(int tile) const {
  return tile >= 0 && tile < Tiles() ? tiles_[tile]->channel : -1;
}

const WallTile* CameraWall::Entry(int tile) const {
  return tile >= 0 && tile < Tiles() ? &tiles_[tile]->entry : nullptr;
}

Rect CameraWall::TileRect(int tile) const {
  return tile >= 0 && tile < Tiles() ? tiles_[tile]->rect : Rect{};
}

void CameraWall::StopTile(Tile& tile) {
  // The session thread and the play thread end here.
  tile.pipeline.reset();
}

void CameraWall::StopAllTiles() {
  // One after another, 16 closing connections (each a session thread, a play
  // thread and the queue's settling) added up to more than a second; side by
  // side they take as long as the slowest.
  std::vector<std::thread> stoppers;
  for (auto& tile : tiles_) {
    if (tile->pipeline) stoppers.emplace_back([this, &tile] { StopTile(*tile); });
  }
  for (std::thread& stopper : stoppers) stopper.join();
}

void CameraWall::Publish(Tile& tile, bool playing, std::string status) {
  std::lock_guard<std::mutex> guard(tile.mutex);
  tile.playing = playing;
  tile.status = std::move(status);
}

void CameraWall::SuperviseStream(Tile& tile, int64_t now) {
  if (!tile.pipeline) {
    const ServerRecord& login = tile.entry.login;
    tile.pipeline = std::make_unique<StreamPipeline>(
        tile.picture, [&login](std::unique_ptr<FrameSink> frames) {
          return MakeLoginSource(login, std::move(frames), LoginStream::kWallTile);
        });
    tile.connectedMs = now;
    tile.pipeline->Source().OpenUrl(u"");
    Publish(tile, false, GetStatusText(StatusText::kConnecting));
    return;
  }
  StreamSource& source = tile.pipeline->Source();
  const bool playing = source.GetState() == kStatePlaying;
  std::string text;
  if (!playing) {
    text = source.LastStatusText();
    if (text.empty()) text = GetStatusText(StatusText::kConnecting);
  }
  Publish(tile, playing, std::move(text));
}

void CameraWall::Supervise(Tile& tile, int64_t now) {
  // RTSP and ONVIF sources retry on their own (1, 2, 4 ... 30 s) and end
  // only on a refused password or an unsupported codec, whose text stays.
  if (!tile.entry.login.IsDevice()) {
    SuperviseStream(tile, now);
    return;
  }
  if (tile.pipeline) {
    DeviceSession& session = tile.pipeline->Session();
    if (session.IsRunning()) {
      const bool playing = session.GetState() == kStatePlaying;
      std::string text;
      if (!playing && now - tile.connectedMs > kWallStaleMs) {
        // Connected, but the device sends nothing for this camera.
        text = WideToAnsi(Tr(u"No video", u"无视频"));
      } else if (!playing) {
        text = session.LastStatusText();
        if (text.empty()) text = GetStatusText(StatusText::kConnecting);
      }
      Publish(tile, playing, std::move(text));
      return;
    }
    // The connection ended: failed, refused or lost. A connection that
    // brought pictures starts the back-off over.
    const bool played = tile.picture.Copy(nullptr).pictures > tile.picturesAtConnect;
    tile.failures = played ? 1 : tile.failures + 1;
    tile.nextAttemptMs = now + RetryDelayMs(tile.failures);
    Publish(tile, false, EndText(session));
    StopTile(tile);
    return;
  }
  if (now < tile.nextAttemptMs) return;
  tile.pipeline =
      std::make_unique<StreamPipeline>(tile.picture, makeSocket_ ? makeSocket_() : nullptr);
  tile.picturesAtConnect = tile.picture.Copy(nullptr).pictures;
  tile.connectedMs = now;
  tile.pipeline->Session().ConnectTo(tile.entry.login, tile.channel);
  Publish(tile, false, GetStatusText(StatusText::kConnecting));
}

int CameraWall::Run() {
  while (!StopRequested()) {
    const int64_t now = MonotonicMs();
    for (auto& tile : tiles_) {
      if (StopRequested()) break;
      Supervise(*tile, now);
    }
    SleepMs(kSuperviseSliceMs);
  }
  StopAllTiles();
  return 0;
}

CameraWall::TileView CameraWall::View(int index, std::vector<uint16_t>* picture) const {
  TileView view;
  if (index < 0 || index >= Tiles()) return view;
  const Tile& tile = *tiles_[index];
  view.picture = tile.picture.Copy(picture);
  std::lock_guard<std::mutex> guard(tile.mutex);
  view.playing = tile.playing;
  view.status =
      tile.status.empty() && !tile.playing ? GetStatusText(StatusText::kConnecting) : tile.status;
  return view;
}

}  // namespace tolvik
