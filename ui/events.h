// Events of a scripted run as JSON Lines (one object per line, each with "t",
// milliseconds of the system's monotonic clock), and the raw dump of every
// picture drawn in window mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "shell/json_string.h"
#include "ui/player_view.h"

namespace tolvik {

class EventLog : public PlayerViewObserver {
 public:
  EventLog() = default;
  ~EventLog() override;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // "-" writes to standard output. False when the file cannot be opened.
  bool OpenEvents(const std::string& path);
  // Appends 240 x 192 RGB565 little-endian pictures (92160 bytes each).
  bool OpenFrameDump(const std::string& path);

  void OnStatus(const std::u16string& text, int state) override;
  void OnFrame(uint32_t timeStamp, int width, int height, bool fullScreen,
               const uint16_t* windowed, const Rect* rect, int64_t replayWallMs) override;
  void OnPictureMark(const std::u16string& text, bool fullScreen) override;
  void OnTileFrame(int tile, uint32_t timeStamp, int width, int height, const Rect& rect) override;
  // A tile's picture in a desktop application window (tile from 1, window from 1).
  // replayWallMs: a replayed picture's wall-clock time (ms since 1970); 0 live.
  // stream: which of the camera's streams the picture came from ("main", "sub").
  // timeStamp: the picture's own; ageMs: from the arrival of its last byte to
  // its drawing (negative: not known, left out).
  void OnWindowTileFrame(int window, int tile, int width, int height, const Rect& rect,
                         int64_t replayWallMs = 0, const char* stream = "main",
                         uint32_t timeStamp = 0, double ageMs = -1);
  // An event of the desktop application: its JSON fields, "event" first.
  void OnEvent(const std::string& fields) override;
  void OnWindowTileStatus(int window, int tile, const std::u16string& text, int state);
  void OnTileStatus(int tile, const std::u16string& text, int state) override;
  void OnPtz(int channel, int code) override;
  void OnSnapshot(const std::string& path, long bytes) override;
  void OnMessageBox(const std::u16string& caption, const std::u16string& text, int answer);
  void OnScriptError(const std::string& message);
  // Where the desktop application's widgets are: JSON fields (desktop/widget_map.h).
  void OnWidgets(const std::string& fields);
  // A script action is about to run.
  void OnAction(const std::string& name, const std::vector<std::string>& args);
  // A window handler kept the user-interface thread busy for `ms`.
  void OnSlowHandler(uint32_t message, uintptr_t wParam, int ms);
  // The window repainted `rect` (window pixels) on the screen.
  void OnPaint(const Rect& rect);
  void OnExit(int code);

  long Frames() const;

 private:
  // Frequent events (pictures, repaints) are written without flushing the
  // file each time: they reach it with the next other event, or at the
  // latest kBufferedEventsMs after the last flush. Standard output is
  // flushed after every event.
  enum class Flush { kNow, kBuffered };
  void Write(const std::string& fields, Flush flush = Flush::kNow);
  void Write(const char* fields, Flush flush);

  mutable std::mutex mutex_;
  FILE* events_ = nullptr;
  bool ownEvents_ = false;
  FILE* frames_ = nullptr;
  long frameCount_ = 0;
  int64_t lastFlushMs_ = 0;
};

}  // namespace tolvik
