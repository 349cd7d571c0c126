/*
 * Checks the stream state rules: the retry back-off series, the one text per state and which
 * states are final, the stale picture rule at its boundaries, and the stale text's clock in
 * English and Chinese. The language is a global setting, so tests that read texts set it first and
 * the last test sets English back.
 */
#include "stream/stream_state.h"

#include <gtest/gtest.h>

#include "platform/text_converter.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

TEST(StreamStateTest, RetryDelaysDoubleThenStayAtThirtySeconds) {
  // Entry i is the delay after i + 1 failures, so the cap shows on the sixth to eighth entries.
  const int expected[8] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RetryDelayMs(i + 1), expected[i]) << i + 1;
}

TEST(StreamStateTest, OneTextPerState) {
  // The expected texts come from the same table as the code under test, so the language is fixed
  // first to make both sides agree.
  SetEnglishTexts();
  auto text = [](StatusText entry) { return AnsiToWide(GetStatusText(entry)); };
  struct Case {
    StreamState state;
    std::string sourceText;
    std::u16string expected;
    bool final;
  };
  const std::string logining = GetStatusText(StatusText::kLogining);
  const std::string offline = GetStatusText(StatusText::kOffline);
  // Playing with a "Logining..." source text still reads the Playing text: only connecting and
  // retrying show the source's own wording.
  const Case cases[] = {
      {StreamState::kStopped, "", text(StatusText::kStopped), false},
      {StreamState::kConnecting, "", text(StatusText::kConnecting), false},
      {StreamState::kConnecting, logining, text(StatusText::kLogining), false},
      {StreamState::kPlaying, logining, text(StatusText::kPlaying), false},
      {StreamState::kRetrying, "", text(StatusText::kFailConnect), false},
      {StreamState::kRetrying, offline, text(StatusText::kOffline), false},
      {StreamState::kBadUser, "", text(StatusText::kInvalidUser), true},
      {StreamState::kLoginFailed, "", text(StatusText::kLoginFailed), true},
      {StreamState::kUnsupported, "", text(StatusText::kInvalidDevice), true},
  };
  for (const Case& c : cases) {
    StreamStatus status;
    status.state = c.state;
    status.sourceText = c.sourceText;
    // A nowMs of 0 only matters for the stale state, which no case here uses.
    EXPECT_EQ(StreamStatusText(status, 0), c.expected) << static_cast<int>(c.state);
    EXPECT_EQ(IsFinal(c.state), c.final) << static_cast<int>(c.state);
  }
}

// When a picture stops counting as live: quiet too long while playing, or
// any state but playing after a picture, never before one, never once refused.
TEST(StreamStateTest, StalePictureRule) {
  struct Case {
    StreamState state;
    int64_t lastPictureMs, nowMs;
    bool stale;
  } cases[] = {
      {StreamState::kPlaying, 1000, 1000 + kStaleAfterMs, false},
      {StreamState::kPlaying, 1000, 1001 + kStaleAfterMs, true},
      {StreamState::kRetrying, 1000, 1200, true},
      {StreamState::kConnecting, 1000, 1200, true},
      {StreamState::kStale, 1000, 9000, true},
      {StreamState::kConnecting, 0, 90000, false},
      {StreamState::kRetrying, 0, 90000, false},
      {StreamState::kBadUser, 1000, 90000, false},
      {StreamState::kUnsupported, 1000, 90000, false},
  };
  for (const Case& c : cases) {
    StreamStatus status;
    status.state = c.state;
    EXPECT_EQ(IsStalePicture(status, c.lastPictureMs, c.nowMs), c.stale)
        << static_cast<int>(c.state) << " " << c.lastPictureMs << " " << c.nowMs;
  }
}

TEST(StreamStateTest, StaleSaysSinceWhenInBothLanguages) {
  StreamStatus stale;
  stale.state = StreamState::kStale;
  stale.lastPictureMs = 1000;
  SetEnglishTexts();
  const std::u16string english = StreamStatusText(stale, 7000);
  EXPECT_EQ(english, NoVideoSinceText(1000, 7000));
  // The clock depends on local time, so only the length is compared: the prefix plus an
  // eight-character HH:MM:SS.
  ASSERT_EQ(english.size(), std::u16string(u"No video since 12:00:00").size());
  EXPECT_EQ(english.rfind(u"No video since ", 0), 0u);
  SetChineseTexts();
  const std::u16string chinese = NoVideoSinceText(1000, 7000);
  EXPECT_EQ(chinese.rfind(u"自 ", 0), 0u);
  EXPECT_EQ(chinese.substr(chinese.size() - 5), u" 起无视频");
  // The Chinese prefix is two code units and the English one fifteen, so both substrings are the
  // eight-character clock.
  EXPECT_EQ(chinese.substr(2, 8), english.substr(15, 8)) << "the same clock";
  // English is set back so later tests start from it.
  SetEnglishTexts();
}

}  // namespace
}  // namespace tolvik
