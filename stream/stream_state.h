// The state of one supervised stream as every view shows it (live view, full
// screen, wall tiles, the desktop status bar), and the one mapping from a
// stream's status to its text.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

enum class StreamState {
  kStopped,      // not started, or stopped by its owner
  kConnecting,   // an attempt runs and has brought no picture yet
  kPlaying,      // pictures arrive
  kStale,        // it played, but no new picture has come for kStaleAfterMs
  kRetrying,     // the last attempt failed or was lost; the next one waits out the back-off
  kBadUser,      // wrong user name or password: no further attempt
  kLoginFailed,  // the login was refused: no further attempt
  kUnsupported,  // a device of another kind, or a codec the player lacks: no further attempt
};

// A stream that has shown no new picture for this long is stale.
constexpr int kStaleAfterMs = 5000;

// The state ends the attempts: trying again cannot mend it.
bool IsFinal(StreamState state);

// What a view needs to say about a stream.
struct StreamStatus {
  StreamState state = StreamState::kStopped;
  // What the source itself last said (GBK): while connecting "Connecting..."
  // or "Logining...", after a failed attempt "Fail connect" or "Offline".
  std::string sourceText;
  int64_t lastPictureMs = 0;  // MonotonicMs() of the newest picture, 0: none yet
  uint64_t pictures = 0;      // pictures decoded since the stream was made
  // Damaged pictures held back since the stream was made, and whether the
  // stream holds them now (the last intact picture stays: "Recovering...").
  uint64_t heldBackPictures = 0;
  bool recovering = false;
  int failures = 0;           // failed attempts in a row
  int64_t nextAttemptMs = 0;  // kRetrying: when the next attempt starts
  bool operator==(const StreamStatus&) const = default;
};

// The status text in the current language: the device status texts for the
// source's states ("Connecting...", "Logining...", "Playing", "Fail connect",
// "Offline", "Invalid user", "Login failed...", "Invalid Device",
// "Stopped"), and for a stale stream "No video since HH:MM:SS" (read at
// `nowMs`, MonotonicMs clock, shown in local time).
std::u16string StreamStatusText(const StreamStatus& status, int64_t nowMs);

// "No video since HH:MM:SS" / "自 HH:MM:SS 起无视频" for a picture that came
// at `pictureMs`, read at `nowMs` (MonotonicMs clock), in local time.
std::u16string NoVideoSinceText(int64_t pictureMs, int64_t nowMs);

// "Recovering..." / "正在恢复...": the stream holds damaged pictures back and
// the last intact one stays (StreamStatus::recovering).
std::u16string RecoveringText();

// Whether a picture that last changed at `lastPictureMs` (0: none yet) is to
// be shown as no longer live, read at `nowMs`: the stream is not playing, or
// has brought no picture for kStaleAfterMs, and it was not refused for good
// (that says why instead). Such a picture stays up, dimmed, with
// NoVideoSinceText.
bool IsStalePicture(const StreamStatus& status, int64_t lastPictureMs, int64_t nowMs);

// Delay before the next attempt after `failures` failed attempts in a row
// (1, 2, 4, 8, 16 s, then every 30 s); failures from 1.
int RetryDelayMs(int failures);

}  // namespace tolvik
