// Replay, export and recording over a window's tiles, as the script actions,
// the menus and the timeline bar use them. Replay acts on the shown view:
// the enlarged tile, else every tile of the layout with a camera, all at the
// same wall-clock moment and driven together. Export and the tile's
// recording act on one camera: the enlarged tile, else the selected one.
//
// GUI thread; an export runs on a thread of its own and reports back on the
// GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "replay/clip_export.h"
#include "replay/replay_settings.h"

namespace tolvik {

class StreamTile;
class TileGrid;

// The tiles replay acts on: the enlarged tile, else every tile with a camera
// or a recording playing.
std::vector<StreamTile*> ReplayTiles(TileGrid& grid);
// The one tile export and recording act on: the enlarged, else the selected
// tile; null when it has no camera.
StreamTile* ShownCameraTile(TileGrid& grid);
// The tile a recording opens in: the enlarged, else the selected tile, with
// a camera or without.
StreamTile* RecordingTile(TileGrid& grid);

struct RecordingOpened {
  std::string path;
  std::string error;  // empty when it plays
  int tile = 0;       // from 0
  size_t packets = 0;
  int64_t firstWallMs = 0;
  int64_t lastWallMs = 0;
};
// Reads the MP4 at `path` on a thread of its own (the whole file is read)
// and then, on the GUI thread, plays it in tile `tile` of `grid` (alone: the
// only tile replaying, the grid's choice); `done` is told either way, unless
// the grid went meanwhile.
void OpenRecordingIn(TileGrid& grid, int tile, std::string path,
                     std::function<void(const RecordingOpened&)> done);

struct ReplayStart {
  std::vector<int> tiles;  // the tiles that replay (from 0)
  QString refusal;         // why none does (the first tile's reason)
};
// Every replay tile paused at `wallMs`.
ReplayStart StartLayoutReplay(TileGrid& grid, int64_t wallMs);
// Every replaying tile of the grid.
std::vector<StreamTile*> ReplayingTiles(TileGrid& grid);
void PlayReplay(TileGrid& grid);
void PauseReplay(TileGrid& grid);
void StepReplay(TileGrid& grid, int delta);
void SetReplaySpeed(TileGrid& grid, double speed);
// Every tile back to live.
void BackToLive(TileGrid& grid);
// The replayed moment the layout shows: the earliest replayed picture of its
// tiles (0: none).
int64_t ReplayMoment(TileGrid& grid);

// Exports the last `ms` of `tile`'s camera to `path` (empty: a name of the
// camera and time in `folder`) on a thread of its own; `done` is called on
// the GUI thread of `tile` with the result. False (and `done` is not called)
// when the tile keeps nothing to export; `why` then says so. `progress`
// (optional) follows the export and may cancel it.
bool ExportLast(StreamTile& tile, int64_t ms, std::string path, const std::string& folder,
                std::function<void(const ExportResult&)> done, QString* why,
                ExportProgress progress = {});

// Starts or stops recording `tile`'s camera into the settings' folder. The
// first segment's path or the failure (empty when fine) goes to `detail`.
bool SetTileRecording(StreamTile& tile, bool on, const ReplaySettings& settings,
                      std::string* detail);

}  // namespace tolvik
