/*
 * Derives what views say about a stream from its StreamStatus, and the rules built on it: which
 * states end the attempts, when a picture stops counting as live, the clock text for a stale
 * picture, and the retry back-off. The status text depends on the current language through the
 * device status text table. Each function is a pure mapping of its arguments apart from the
 * language setting and the wall clock that NoVideoSinceText reads.
 */
#include "stream/stream_state.h"

#include <cstdio>
#include <ctime>

#include "platform/text_converter.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// Device status texts come back as narrow ANSI strings and are widened here, so every branch below
// returns UTF-16.
std::u16string Text(StatusText entry) { return AnsiToWide(GetStatusText(entry)); }

}  // namespace

bool IsFinal(StreamState state) {
  return state == StreamState::kBadUser || state == StreamState::kLoginFailed ||
         state == StreamState::kUnsupported;
}

std::u16string StreamStatusText(const StreamStatus& status, int64_t nowMs) {
  switch (status.state) {
    case StreamState::kStopped:
      return Text(StatusText::kStopped);
    case StreamState::kConnecting:
      // While connecting, the source's own wording ("Logining..." and the like) wins over the
      // generic text whenever the source gave any.
      return status.sourceText.empty() ? Text(StatusText::kConnecting)
                                       : AnsiToWide(status.sourceText);
    case StreamState::kPlaying:
      return Text(StatusText::kPlaying);
    case StreamState::kStale:
      return NoVideoSinceText(status.lastPictureMs, nowMs);
    case StreamState::kRetrying:
      return status.sourceText.empty() ? Text(StatusText::kFailConnect)
                                       : AnsiToWide(status.sourceText);
    case StreamState::kBadUser:
      return Text(StatusText::kInvalidUser);
    case StreamState::kLoginFailed:
      return Text(StatusText::kLoginFailed);
    case StreamState::kUnsupported:
      return Text(StatusText::kInvalidDevice);
  }
  // Reached only for a value outside the enumerators; views then show empty text.
  return {};
}

bool IsStalePicture(const StreamStatus& status, int64_t lastPictureMs, int64_t nowMs) {
  // A playing stream turns stale only when the gap strictly exceeds kStaleAfterMs: last 1000, now
  // 6000 is live, now 6001 is stale.
  return lastPictureMs != 0 && !IsFinal(status.state) &&
         (status.state != StreamState::kPlaying || nowMs - lastPictureMs > kStaleAfterMs);
}

std::u16string NoVideoSinceText(int64_t pictureMs, int64_t nowMs) {
  // The age in whole seconds is taken off the current wall time: a 6999 ms gap truncates to 6 s.
  const time_t when = time(nullptr) - static_cast<time_t>((nowMs - pictureMs) / 1000);
  struct tm local {};
  localtime_r(&when, &local);
  char clock[16];
  snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  const std::u16string text = Utf8ToWide(clock);
  return IsEnglish() ? u"No video since " + text : u"自 " + text + u" 起无视频";
}

std::u16string RecoveringText() { return IsEnglish() ? u"Recovering..." : u"正在恢复..."; }

int RetryDelayMs(int failures) {
  if (failures <= 0) return 0;
  // Failures 1 to 5 give 1000 << (f - 1), that is 1000, 2000, 4000, 8000 and 16000; from 6 on the
  // delay stays at 30000, so the shift never grows past 4.
  if (failures >= 6) return 30000;
  return 1000 << (failures - 1);
}

}  // namespace tolvik
