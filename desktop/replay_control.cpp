/*
 * Picks the tiles that replay, export and recording act on, and drives them from the GUI thread.
 * ReplayTiles gives the enlarged tile alone, else every tile with a camera or a playing recording.
 * StartLayoutReplay seeks each of those tiles to one wall-clock moment. PlayReplay, PauseReplay,
 * StepReplay, SetReplaySpeed and BackToLive then send one command to every tile that is replaying.
 * Opening a recording and exporting a clip do their slow work on a detached thread, then post the
 * result to the GUI thread through a queued call. A QPointer is checked before posting, so nothing
 * is posted once the grid or tile has been destroyed.
 */
#include "desktop/replay_control.h"

#include <QMetaObject>
#include <QPointer>
#include <filesystem>
#include <thread>

#include "desktop/camera_ref.h"
#include "desktop/desktop_text.h"
#include "desktop/tile_grid.h"
#include "platform/text_converter.h"
#include "replay/recording_reader.h"

namespace tolvik {

std::vector<StreamTile*> ReplayTiles(TileGrid& grid) {
  std::vector<StreamTile*> tiles;
  // With a tile enlarged, only that tile counts, even when it has nothing to play: the list is
  // then empty, and the other tiles are not looked at.
  if (grid.Enlarged() >= 0) {
    if (StreamTile* tile = grid.Tile(grid.Enlarged());
        tile && (tile->HasCamera() || tile->Replaying()))
      tiles.push_back(tile);
    return tiles;
  }
  for (int i = 0; i < grid.TileCount(); ++i) {
    if (StreamTile* tile = grid.Tile(i); tile && (tile->HasCamera() || tile->Replaying()))
      tiles.push_back(tile);
  }
  return tiles;
}

StreamTile* RecordingTile(TileGrid& grid) {
  return grid.Tile(grid.Enlarged() >= 0 ? grid.Enlarged() : grid.Selected());
}

void OpenRecordingIn(TileGrid& grid, int tile, std::string path,
                     std::function<void(const RecordingOpened&)> done) {
  // The worker reads the whole file, which takes a while; the grid may be destroyed meanwhile, and
  // this pointer becomes null then.
  QPointer<TileGrid> target(&grid);
  std::thread([target, tile, path = std::move(path), done = std::move(done)]() mutable {
    // The result is held by a shared_ptr so the queued lambda can carry it by copy; its recording
    // is moved out of it later.
    auto opened = std::make_shared<RecordingOpenResult>(OpenRecording(path));
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(),
        [target, tile, path = std::move(path), opened, done = std::move(done)] {
          RecordingOpened result;
          result.path = path;
          result.tile = tile;
          // The tile is looked up again on the GUI thread, since the grid's tiles may have changed
          // while the file was read.
          StreamTile* shown = target ? target->Tile(tile) : nullptr;
          if (!opened->Ok()) {
            result.error = opened->error;
          } else if (!shown) {
            result.error = "the tile is gone";
          } else {
            const ReplaySpan span = opened->recording->Buffer().Span();
            result.packets = opened->packets;
            result.firstWallMs = span.firstWallMs;
            result.lastWallMs = span.lastWallMs;
            // The tiles, other than the target, that replay or could replay. Say tiles 0 and 1
            // have cameras and tile 3 is empty: opening in tile 3 gives 2 - 0 = 2, and opening in
            // tile 0 gives 2 - 1 = 1; either way the recording is not alone. With tile 0 enlarged,
            // ReplayTiles returns only tile 0, so 1 - 1 = 0 and the recording plays alone.
            const size_t others =
                ReplayTiles(*target).size() - (shown->HasCamera() || shown->Replaying() ? 1 : 0);
            shown->PlayRecording(std::move(opened->recording), others == 0);
          }
          if (done) done(result);
        },
        Qt::QueuedConnection);
  }).detach();
}

StreamTile* ShownCameraTile(TileGrid& grid) {
  const int index = grid.Enlarged() >= 0 ? grid.Enlarged() : grid.Selected();
  StreamTile* tile = grid.Tile(index);
  return tile && tile->HasCamera() ? tile : nullptr;
}

ReplayStart StartLayoutReplay(TileGrid& grid, int64_t wallMs) {
  ReplayStart start;
  const std::vector<StreamTile*> tiles = ReplayTiles(grid);
  if (tiles.empty()) {
    start.refusal = DesktopText(u"No camera to replay", u"\u6CA1\u6709\u53EF\u56DE\u653E\u7684\u6444\u50CF\u673A");
  }
  for (StreamTile* tile : tiles) {
    // The reason is read before the attempt and kept only for the first tile that fails.
    const QString why = tile->ReplayRefusal();
    if (tile->StartReplay(wallMs, tiles.size() == 1)) {
      start.tiles.push_back(tile->Index());
    } else if (start.refusal.isEmpty()) {
      start.refusal = why;
    }
  }
  // Any tile that starts means no refusal. With three tiles and one lacking a buffer, tiles is {0,
  // 2} and refusal is empty.
  if (!start.tiles.empty()) start.refusal.clear();
  return start;
}

std::vector<StreamTile*> ReplayingTiles(TileGrid& grid) {
  std::vector<StreamTile*> tiles;
  for (int i = 0; i < grid.TileCount(); ++i) {
    if (StreamTile* tile = grid.Tile(i); tile && tile->Replaying()) tiles.push_back(tile);
  }
  return tiles;
}

void PlayReplay(TileGrid& grid) {
  for (StreamTile* tile : ReplayingTiles(grid)) tile->Player()->Play();
}

void PauseReplay(TileGrid& grid) {
  for (StreamTile* tile : ReplayingTiles(grid)) tile->Player()->Pause();
}

void StepReplay(TileGrid& grid, int delta) {
  for (StreamTile* tile : ReplayingTiles(grid)) tile->Player()->Step(delta);
}

void SetReplaySpeed(TileGrid& grid, double speed) {
  for (StreamTile* tile : ReplayingTiles(grid)) tile->Player()->SetSpeed(speed);
}

void BackToLive(TileGrid& grid) {
  for (StreamTile* tile : ReplayingTiles(grid)) tile->StopReplay();
}

int64_t ReplayMoment(TileGrid& grid) {
  int64_t moment = 0;
  for (StreamTile* tile : ReplayingTiles(grid)) {
    const int64_t shown = tile->Player()->Position().wallMs;
    // A tile that has shown no picture yet (0) is skipped, and the earliest picture wins. Tiles at
    // 1000, 1200 and 0 give 1000.
    if (shown > 0 && (moment == 0 || shown < moment)) moment = shown;
  }
  return moment;
}

bool ExportLast(StreamTile& tile, int64_t ms, std::string path, const std::string& folder,
                std::function<void(const ExportResult&)> done, QString* why,
                ExportProgress progress) {
  // The refusal is checked first, so the buffer is only read on a tile that has a stream with a
  // non-empty H.264 or H.265 replay buffer.
  const QString refusal = tile.ReplayRefusal();
  if (!refusal.isEmpty()) {
    if (why) *why = refusal;
    return false;
  }
  ReplaySlice slice = tile.Stream()->Replay()->ReadLast(ms);
  if (slice.Empty()) {
    if (why) *why = DesktopText(u"Nothing kept for replay yet", u"\u5C1A\u65E0\u53EF\u56DE\u653E\u7684\u5F55\u50CF");
    return false;
  }
  // The default name comes from the camera's name and the wall time of the slice's first moment.
  if (path.empty()) {
    path = folder + "/" +
           ClipFileName(WideToUtf8(CameraName(tile.Login(), tile.Channel())),
                        slice.FirstWallMs(), "mp4");
  }
  QPointer<StreamTile> target(&tile);
  std::thread([slice = std::move(slice), path, target, done = std::move(done),
               progress = std::move(progress)]() mutable {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The folder's own error is not checked here.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    ExportResult result = ExportClip(slice, path, progress);
    // Once the tile has been destroyed, `done` is never called.
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(), [result = std::move(result), done = std::move(done)] { done(result); },
        Qt::QueuedConnection);
  }).detach();
  return true;
}

bool SetTileRecording(StreamTile& tile, bool on, const ReplaySettings& settings,
                      std::string* detail) {
  const std::shared_ptr<StreamSupervisor>& stream = tile.Stream();
  // Returns false with `detail` left untouched.
  if (!stream) return false;
  if (!on) {
    stream->StopRecording();
    return true;
  }
  RecorderOptions options;
  options.folder = settings.recordFolder;
  options.cameraName = WideToUtf8(CameraName(tile.Login(), tile.Channel()));
  options.segmentMs = settings.SegmentMs();
  // Megabytes to bytes in 64 bits: 500 << 20 = 524,288,000, and 4096 MB fits where a 32-bit shift
  // would overflow.
  options.retention.maxBytes = uint64_t{settings.recordMaxMb} << 20;
  // Widened before multiplying: 30 days is 2,592,000,000 ms, which is past the int range.
  options.retention.maxAgeMs = int64_t{settings.recordMaxDays} * 86'400'000;
  const bool started = stream->StartRecording(std::move(options));
  // `detail` gets the folder when recording starts, and a fixed text otherwise.
  if (detail) *detail = started ? settings.recordFolder : "recording already";
  return started;
}

}  // namespace tolvik
