#include "stream/stream_supervisor.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/text_converter.h"
#include "stream/fake_camera.h"
#include "stream/supervised_source.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// Back-off at 1/50 of the real one: 20, 40, 80, 160, 320, then 600 ms.
int ShortDelay(int failures) { return RetryDelayMs(failures) / 50; }

// The failure counts the supervisor asked delays for, in order.
class DelayLog {
 public:
  std::function<int(int)> Function() {
    return [this](int failures) {
      std::lock_guard<std::mutex> guard(mutex_);
      asked_.push_back(failures);
      return ShortDelay(failures);
    };
  }
  std::vector<int> Asked() {
    std::lock_guard<std::mutex> guard(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> asked_;
};

// Timing bounds: never before the step; the upper bound only catches a wait
// for a later step, with room for a loaded machine.
constexpr int kLateMs = 1500;

SupervisorOptions Fast() {
  SupervisorOptions options;
  options.tickMs = 5;
  options.staleAfterMs = 300;
  options.silenceMs = 900;
  options.firstPictureMs = 5000;
  options.retryDelayMs = ShortDelay;
  return options;
}

StreamKey Key() {
  StreamKey key;
  key.login.server = u"127.0.0.1";
  key.login.port = u"3000";
  return key;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const int64_t until = MonotonicMs() + ms;
  while (!done()) {
    if (MonotonicMs() > until) return false;
    SleepMs(5);
  }
  return true;
}

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnglishTexts();
    if (!HaveFfmpeg() || ClipUnits().empty()) GTEST_SKIP() << "needs ffmpeg with libx264";
  }
};

TEST_F(SupervisorTest, FailedAttemptsBackOffOneTwoFourEightSixteenThenThirty) {
  FakeCamera camera({Attempt::kFail});
  DelayLog delays;
  SupervisorOptions options = Fast();
  options.retryDelayMs = delays.Function();
  // Declared before the stream, which tells its listener until it is gone.
  std::mutex mutex;
  std::vector<StreamStatus> told;
  StreamSupervisor stream(Key(), FakeMaker(camera), options);
  stream.AddListener([&](const StreamStatus& status) {
    std::lock_guard<std::mutex> guard(mutex);
    told.push_back(status);
  });
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return camera.Attempts() >= 8; }));
  stream.RequestStop();
  const std::vector<int64_t> times = camera.AttemptTimes();
  for (int failures = 1; failures <= 7; ++failures) {
    const int64_t gap = times[failures] - times[failures - 1];
    EXPECT_GE(gap, ShortDelay(failures)) << "after " << failures << " failures";
    EXPECT_LT(gap, ShortDelay(failures) + kLateMs) << "after " << failures << " failures";
  }
  const std::vector<int> asked = delays.Asked();
  ASSERT_GE(asked.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(asked[i], i + 1);
  std::lock_guard<std::mutex> guard(mutex);
  std::vector<int> failures;
  for (const StreamStatus& status : told) {
    if (status.state == StreamState::kRetrying) {
      failures.push_back(status.failures);
      EXPECT_EQ(status.sourceText, GetStatusText(StatusText::kFailConnect));
    }
  }
  ASSERT_GE(failures.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(failures[i], i + 1);
}

// A refusal that trying again cannot mend ends the attempts with its text.
TEST_F(SupervisorTest, RefusalEndsAfterOneAttempt) {
  struct Case {
    int32_t sourceState;
    StreamState state;
    StatusText text;
  };
  const Case cases[] = {
      {kStateBadUser, StreamState::kBadUser, StatusText::kInvalidUser},
      {kStateLoginFailed, StreamState::kLoginFailed, StatusText::kLoginFailed},
      {kStateUnsupportedDevice, StreamState::kUnsupported, StatusText::kInvalidDevice},
  };
  for (const Case& c : cases) {
    FakeCamera camera({Attempt::kRefuse});
    camera.refusal.store(c.sourceState);
    auto stream = std::make_shared<StreamSupervisor>(Key(), FakeMaker(camera), Fast());
    SupervisedSource view(stream, nullptr);
    stream->Start();
    ASSERT_TRUE(WaitFor([&] { return stream->State() == c.state; })) << c.sourceState;
    SleepMs(200);  // many ticks, and more than the first back-off steps
    EXPECT_EQ(camera.Attempts(), 1) << c.sourceState;
    EXPECT_TRUE(IsFinal(stream->State()));
    EXPECT_EQ(view.GetState(), c.sourceState);
    EXPECT_EQ(view.GetStatusText(), GetStatusText(c.text));
    EXPECT_EQ(view.LastStatusText(), GetStatusText(c.text)) << "told to the view";
    view.Stop();
    EXPECT_EQ(view.GetState(), kStateStopped);
    EXPECT_EQ(view.GetStatusText(), GetStatusText(StatusText::kStopped));
  }
}

// Pictures of an attempt start the back-off over: the attempt after a lost
// one that played waits the first step again.
TEST_F(SupervisorTest, AnAttemptThatPlayedStartsTheBackOffOver) {
  FakeCamera camera({Attempt::kFail, Attempt::kFail, Attempt::kFail, Attempt::kPlay,
                     Attempt::kFail});
  DelayLog delays;
  SupervisorOptions options = Fast();
  options.retryDelayMs = delays.Function();
  StreamSupervisor stream(Key(), FakeMaker(camera), options);
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == StreamState::kPlaying; }));
  EXPECT_EQ(camera.Attempts(), 4);
  EXPECT_EQ(stream.Status().failures, 0);
  EXPECT_EQ(stream.PictureWidth(), 160);
  EXPECT_GT(stream.BitRate(), 0);
  camera.dropped.store(true);
  ASSERT_TRUE(WaitFor([&] { return camera.Attempts() >= 6; }));
  const std::vector<int64_t> times = camera.AttemptTimes();
  EXPECT_GE(times[4] - times[3], ShortDelay(1));
  EXPECT_GE(times[5] - times[4], ShortDelay(2));
  EXPECT_LT(times[5] - times[4], ShortDelay(2) + kLateMs);
  const std::vector<int> asked = delays.Asked();
  ASSERT_GE(asked.size(), 5u);
  EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 5), (std::vector<int>{1, 2, 3, 1, 2}))
      << "the lost attempt that played is the first failure again";
  EXPECT_EQ(stream.PictureWidth(), 160) << "the last size stays between attempts";
}

// A stream that stops sending is stale, then lost and tried again; pictures
// come back with the next attempt.
// A source that says "Playing" before its first picture has not played yet:
// the stream connects, and its text says so rather than "Playing".
TEST_F(SupervisorTest, NoPlayingTextBeforeTheFirstPicture) {
  FakeCamera camera({Attempt::kPlay});
  camera.sending.store(false);
  camera.playingBeforeFrames.store(true);
  StreamSupervisor stream(Key(), FakeMaker(camera), Fast());
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return camera.Attempts() == 1; }));
  SleepMs(100);  // many ticks over the source's "Playing"
  const StreamStatus status = stream.Status();
  EXPECT_EQ(status.state, StreamState::kConnecting);
  EXPECT_EQ(status.sourceText, GetStatusText(StatusText::kConnecting));
  camera.sending.store(true);
  ASSERT_TRUE(WaitFor([&] { return stream.State() == StreamState::kPlaying; }));
  EXPECT_EQ(stream.Status().sourceText, GetStatusText(StatusText::kPlaying));
}

TEST_F(SupervisorTest, SilenceIsStaleThenLostThenRetried) {
  FakeCamera camera({Attempt::kPlay});
  auto stream = std::make_shared<StreamSupervisor>(Key(), FakeMaker(camera), Fast());
  SupervisedSource view(stream, nullptr);
  stream->Start();
  ASSERT_TRUE(WaitFor([&] { return stream->State() == StreamState::kPlaying; }));
  EXPECT_EQ(view.GetState(), kStatePlaying);
  camera.sending.store(false);
  ASSERT_TRUE(WaitFor([&] { return stream->State() == StreamState::kStale; }));
  EXPECT_EQ(stream->Attempts(), 1) << "stale is still the same attempt";
  EXPECT_EQ(view.GetState(), kStatePlaying);
  const std::u16string text = AnsiToWide(view.GetStatusText());
  EXPECT_EQ(text.rfind(u"No video since ", 0), 0u) << WideToUtf8(text);
  ASSERT_TRUE(WaitFor([&] { return stream->State() == StreamState::kRetrying; }));
  EXPECT_EQ(stream->Status().sourceText, GetStatusText(StatusText::kOffline));
  EXPECT_EQ(view.GetState(), kStateConnecting);
  camera.sending.store(true);
  ASSERT_TRUE(WaitFor([&] { return stream->State() == StreamState::kPlaying; }));
  EXPECT_EQ(stream->Attempts(), 2);
}

TEST_F(SupervisorTest, ControlReachesTheCurrentAttempt) {
  FakeCamera camera({Attempt::kPlay});
  StreamSupervisor stream(Key(), FakeMaker(camera), Fast());
  stream.Control(1002, 9, 0);  // no attempt yet: nothing to do
  stream.Start();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == StreamState::kPlaying; }));
  stream.Control(1002, 9, 0);
  EXPECT_EQ(camera.controls.load(), 1);
  stream.RequestStop();
  ASSERT_TRUE(WaitFor([&] { return stream.State() == StreamState::kStopped; }));
  stream.Control(1002, 9, 0);
  EXPECT_EQ(camera.controls.load(), 1);
}

}  // namespace
}  // namespace tolvik
