/*
 * Writes the client's events as one JSON object per line, each starting with a "t" field of
 * monotonic milliseconds. The events go to a file or to stdout, and windowed frames can also be
 * appended raw to a dump file. The open calls decide where output goes; until OpenEvents succeeds,
 * Write drops every event. One mutex guards both files, the flush time and the frame counter. The
 * counter is shared by the three frame methods, so "n" numbers all frames together.
 */
#include "ui/events.h"

#include "platform/kernel.h"
#include "platform/text_converter.h"

namespace tolvik {

EventLog::~EventLog() {
  // stdout is never closed, because ownEvents_ is false when the events go there.
  if (events_ && ownEvents_) fclose(events_);
  if (frames_) fclose(frames_);
}

bool EventLog::OpenEvents(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path == "-") {
    events_ = stdout;
    ownEvents_ = false;
    return true;
  }
  // The events file is truncated. A failed open leaves events_ null, so later events are dropped.
  events_ = fopen(path.c_str(), "w");
  ownEvents_ = events_ != nullptr;
  return events_ != nullptr;
}

bool EventLog::OpenFrameDump(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The dump is opened for appending, so frames from earlier runs stay in front of the new ones.
  frames_ = fopen(path.c_str(), "ab");
  return frames_ != nullptr;
}

namespace {
// Buffered events wait at most this long for a flush.
constexpr int64_t kBufferedEventsMs = 100;
}  // namespace

void EventLog::Write(const std::string& fields, Flush flush) { Write(fields.c_str(), flush); }

void EventLog::Write(const char* fields, Flush flush) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!events_) return;
  const int64_t now = MonotonicMs();
  // fields must be JSON members without braces. For example, "\"event\":\"exit\",\"code\":0"
  // becomes {"t":1234,"event":"exit","code":0}.
  fprintf(events_, "{\"t\":%lld,%s}\n", static_cast<long long>(now), fields);
  // stdout is flushed on every line. A file is flushed when a write asks for it, or when 100 ms
  // have passed since the last flush. With a flush at 950, a buffered write at 1000 stays in the
  // buffer and one at 1060 flushes.
  if (flush == Flush::kNow || !ownEvents_ || now - lastFlushMs_ >= kBufferedEventsMs) {
    fflush(events_);
    lastFlushMs_ = now;
  }
}

void EventLog::OnWidgets(const std::string& fields) {
  Write("\"event\":\"widgets\"," + fields);
}

void EventLog::OnStatus(const std::u16string& text, int state) {
  Write("\"event\":\"status\",\"text\":" + JsonString(WideToUtf8(text)) +
        ",\"state\":" + std::to_string(state));
}

namespace {
std::string RectField(const Rect& rect) {
  return ",\"rect\":[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.Width()) + "," + std::to_string(rect.Height()) + "]";
}
}  // namespace

void EventLog::OnFrame(uint32_t timeStamp, int width, int height, bool fullScreen,
                       const uint16_t* windowed, const Rect* rect, int64_t replayWallMs) {
  long n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    n = ++frameCount_;
    // Only windowed frames are dumped: 192 rows of 240 16-bit pixels, 480 bytes per row and 92160
    // bytes per frame. A pixel 0x1234 is written as 0x34 then 0x12.
    if (frames_ && windowed && !fullScreen) {
      // Little-endian on disk whatever the host order.
      unsigned char row[240 * 2];
      for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 240; ++x) {
          uint16_t pixel = windowed[y * 240 + x];
          row[2 * x] = static_cast<unsigned char>(pixel & 0xFF);
          row[2 * x + 1] = static_cast<unsigned char>(pixel >> 8);
        }
        fwrite(row, 1, sizeof row, frames_);
      }
      fflush(frames_);
    }
  }
  Write("\"event\":\"frame\",\"n\":" + std::to_string(n) + ",\"ts\":" + std::to_string(timeStamp) +
            ",\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
            ",\"fullscreen\":" + (fullScreen ? "true" : "false") + (rect ? RectField(*rect) : "") +
            (replayWallMs > 0 ? ",\"replay\":true,\"wall\":" + std::to_string(replayWallMs) : ""),
        Flush::kBuffered);
}

void EventLog::OnTileFrame(int tile, uint32_t timeStamp, int width, int height, const Rect& rect) {
  long n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    n = ++frameCount_;
  }
  // Formatted on the stack: this runs on every tile's play thread for every picture.
  char fields[192];
  snprintf(fields, sizeof fields,
           "\"event\":\"frame\",\"n\":%ld,\"ts\":%u,\"width\":%d,\"height\":%d,"
           "\"fullscreen\":false,\"tile\":%d,\"rect\":[%d,%d,%d,%d]",
           n, static_cast<unsigned>(timeStamp), width, height, tile, rect.left, rect.top,
           rect.Width(), rect.Height());
  Write(fields, Flush::kBuffered);
}

void EventLog::OnTileStatus(int tile, const std::u16string& text, int state) {
  Write("\"event\":\"status\",\"text\":" + JsonString(WideToUtf8(text)) +
        ",\"state\":" + std::to_string(state) + ",\"tile\":" + std::to_string(tile));
}

void EventLog::OnWindowTileStatus(int window, int tile, const std::u16string& text, int state) {
  Write("\"event\":\"status\",\"text\":" + JsonString(WideToUtf8(text)) +
        ",\"state\":" + std::to_string(state) + ",\"window\":" + std::to_string(window) +
        ",\"tile\":" + std::to_string(tile));
}

void EventLog::OnPtz(int channel, int code) {
  Write("\"event\":\"ptz\",\"channel\":" + std::to_string(channel) +
        ",\"code\":" + std::to_string(code));
}

void EventLog::OnWindowTileFrame(int window, int tile, int width, int height, const Rect& rect,
                                 int64_t replayWallMs, const char* stream, uint32_t timeStamp,
                                 double ageMs) {
  long n;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    n = ++frameCount_;
  }
  char fields[320];
  int used = snprintf(fields, sizeof fields,
                      "\"event\":\"frame\",\"n\":%ld,\"ts\":%u,\"width\":%d,\"height\":%d,"
                      "\"window\":%d,\"tile\":%d,\"rect\":[%d,%d,%d,%d],\"stream\":\"%s\"",
                      n, static_cast<unsigned>(timeStamp), width, height, window, tile, rect.left,
                      rect.top, rect.Width(), rect.Height(), stream);
  // snprintf returns the length it would have written. Each append runs only when the text so far
  // fit, so fields + used stays inside the buffer.
  if (ageMs >= 0 && used > 0 && used < static_cast<int>(sizeof fields)) {
    used += snprintf(fields + used, sizeof fields - used, ",\"age_ms\":%.1f", ageMs);
  }
  if (replayWallMs > 0 && used > 0 && used < static_cast<int>(sizeof fields)) {
    snprintf(fields + used, sizeof fields - used, ",\"replay\":true,\"wall\":%lld",
             static_cast<long long>(replayWallMs));
  }
  Write(fields, Flush::kBuffered);
}

void EventLog::OnEvent(const std::string& fields) { Write(fields); }

void EventLog::OnSnapshot(const std::string& path, long bytes) {
  Write("\"event\":\"snapshot\",\"path\":" + JsonString(path) +
        ",\"bytes\":" + std::to_string(bytes));
}

void EventLog::OnMessageBox(const std::u16string& caption, const std::u16string& text, int answer) {
  // Answers are mapped as 6 yes, 7 no and 2 cancel; every other value is logged as "ok".
  const char* name = answer == 6 ? "yes" : answer == 7 ? "no" : answer == 2 ? "cancel" : "ok";
  Write("\"event\":\"messagebox\",\"caption\":" + JsonString(WideToUtf8(caption)) +
        ",\"text\":" + JsonString(WideToUtf8(text)) + ",\"answer\":\"" + name + "\"");
}

void EventLog::OnScriptError(const std::string& message) {
  Write("\"event\":\"script-error\",\"message\":" + JsonString(message));
}

void EventLog::OnAction(const std::string& name, const std::vector<std::string>& args) {
  std::string list;
  // Each argument is JSON-quoted, and the arguments are joined by commas into an array.
  for (const std::string& arg : args) list += (list.empty() ? "" : ",") + JsonString(arg);
  Write("\"event\":\"action\",\"name\":" + JsonString(name) + ",\"args\":[" + list + "]");
}

void EventLog::OnSlowHandler(uint32_t message, uintptr_t wParam, int ms) {
  // Only the low 16 bits of wParam are logged as the command. For example, 0x00010064 is logged as
  // 100.
  Write("\"event\":\"slow-handler\",\"message\":" + std::to_string(message) +
        ",\"command\":" + std::to_string(wParam & 0xFFFF) + ",\"ms\":" + std::to_string(ms));
}

void EventLog::OnPaint(const Rect& rect) {
  Write("\"event\":\"paint\",\"rect\":[" + std::to_string(rect.left) + "," +
            std::to_string(rect.top) + "," + std::to_string(rect.Width()) + "," +
            std::to_string(rect.Height()) + "]",
        Flush::kBuffered);
}

void EventLog::OnPictureMark(const std::u16string& text, bool fullScreen) {
  Write("\"event\":\"mark\",\"text\":" + JsonString(WideToUtf8(text)) +
        ",\"fullscreen\":" + (fullScreen ? "true" : "false"));
}

void EventLog::OnExit(int code) { Write("\"event\":\"exit\",\"code\":" + std::to_string(code)); }

// This is the count shared by OnFrame, OnTileFrame and OnWindowTileFrame, read under the same lock
// that guards its increments.
long EventLog::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameCount_;
}

}  // namespace tolvik
