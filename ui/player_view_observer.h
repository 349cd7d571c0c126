// What the player view and its wall report as they play: status texts,
// pictures drawn, PTZ codes sent and snapshots written. Scripted runs and
// tests listen; the view and the wall only call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace tolvik {

// What the view tells scripted runs and tests about.
class PlayerViewObserver {
 public:
  virtual ~PlayerViewObserver() = default;
  // The status label's text changed.
  virtual void OnStatus(const std::u16string& text, int state) { (void)text, (void)state; }
  // A picture was drawn (video player thread). windowed: 240 x 192 pixels, else null.
  // rect: where it was drawn in window coordinates, in the desktop layout and
  // in full screen (null in the skinned window). replayWallMs: a replayed
  // picture's wall-clock time (ms since 1970), 0 for a live one.
  virtual void OnFrame(uint32_t timeStamp, int width, int height, bool fullScreen,
                       const uint16_t* windowed, const Rect* rect, int64_t replayWallMs) {
    (void)timeStamp, (void)width, (void)height, (void)fullScreen, (void)windowed, (void)rect,
        (void)replayWallMs;
  }
  // Anything else the view did (a replay's commands): its JSON fields, "event" first.
  virtual void OnEvent(const std::string& fields) { (void)fields; }
  // The live view's last picture was marked as no live one (dimmed, `text`
  // written over it), or pictures came again (empty text). Window thread.
  virtual void OnPictureMark(const std::u16string& text, bool fullScreen) {
    (void)text, (void)fullScreen;
  }
  // A picture of wall tile `tile` (from 1) was made (its play thread); rect:
  // the tile's picture in window coordinates.
  virtual void OnTileFrame(int tile, uint32_t timeStamp, int width, int height, const Rect& rect) {
    (void)tile, (void)timeStamp, (void)width, (void)height, (void)rect;
  }
  // The status text of wall tile `tile` changed (empty: it plays).
  virtual void OnTileStatus(int tile, const std::u16string& text, int state) {
    (void)tile, (void)text, (void)state;
  }
  // A PTZ packet was sent.
  virtual void OnPtz(int channel, int code) { (void)channel, (void)code; }
  // A snapshot file was written (video player thread).
  virtual void OnSnapshot(const std::string& path, long bytes) { (void)path, (void)bytes; }
};

}  // namespace tolvik
