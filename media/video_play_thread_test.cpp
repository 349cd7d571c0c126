/*
 * Exercises the pacing arithmetic, the sync clock's comparison of video against audio, and
 * VideoPlayThread with fakes around it. FakeTimer moves time only when the player sleeps, so each
 * recorded sleep equals the wait PlayFrame computed. RecordingView logs what reaches the view, and
 * TracingPlayThread captures trace lines. The fixture builds a FrameQueue on its own SyncClock:
 * Describe publishes a stream description, and Queue sets the count of waiting frames that pacing
 * reads. Some tests call PlayFrame directly on the test thread; threaded tests call Start, poll
 * the view, then RequestStop and WaitForExit.
 */
#include "media/video_play_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/presenting_view.h"
#include "shell/player_context.h"

extern "C" {
#include <libavutil/buffer.h>
}

namespace tolvik {
namespace {

// Time that moves only when the player sleeps.
class FakeTimer : public PlayerTimer {
 public:
  uint32_t Now() override { return now_.load(); }
  // PlayFrame reads Now before presenting and again after, and presenting never advances this
  // clock, so the remaining wait equals the target interval and is what gets recorded here.
  void Sleep(int ms) override {
    std::lock_guard<std::mutex> guard(mutex_);
    sleeps_.push_back(ms);
    now_ += static_cast<uint32_t>(ms);
  }
  std::vector<int> Sleeps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sleeps_;
  }

 private:
  std::atomic<uint32_t> now_{5000};
  std::mutex mutex_;
  std::vector<int> sleeps_;
};

class RecordingView : public PresentingView {
 public:
  void StartStream(const SystemPacket& stream) override {
    std::lock_guard<std::mutex> guard(mutex_);
    starts_.push_back(stream.frameRate);
  }
  void PresentFrame(const FrameUnit& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    lengths_.push_back(frame.length);
    stamps_.push_back(frame.timeStamp);
    if (frame.length > 0) firstBytes_.push_back(frame.data[0]);
    // True only when the frame carries a buffer whose data is the frame's own pointer, that is,
    // when it is read in place; the byte overload of PlayFrame passes no buffer, so direct calls
    // record false.
    inBuffers_.push_back(frame.buffer != nullptr && frame.buffer->data == frame.data);
  }
  void CatchUpFrame(const FrameUnit& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    caughtUp_.push_back(frame.timeStamp);
  }
  // For each frame presented: whether it came in its queued buffer.
  std::vector<bool> InBuffers() {
    std::lock_guard<std::mutex> guard(mutex_);
    return inBuffers_;
  }
  std::vector<uint32_t> CaughtUp() {
    std::lock_guard<std::mutex> guard(mutex_);
    return caughtUp_;
  }
  std::vector<int> Lengths() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lengths_;
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return stamps_;
  }
  std::vector<int> StartRates() {
    std::lock_guard<std::mutex> guard(mutex_);
    return starts_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> lengths_;
  std::vector<uint32_t> stamps_;
  std::vector<int> starts_;
  std::vector<uint8_t> firstBytes_;
  std::vector<uint32_t> caughtUp_;
  std::vector<bool> inBuffers_;
};

class TracingPlayThread : public VideoPlayThread {
 public:
  using VideoPlayThread::VideoPlayThread;
  std::vector<std::string> Traces() {
    std::lock_guard<std::mutex> guard(mutex_);
    return traces_;
  }

 protected:
  // Replaces the DebugTrace output so tests can compare the exact lines.
  void Trace(const char* line) override {
    std::lock_guard<std::mutex> guard(mutex_);
    traces_.push_back(line);
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> traces_;
};

SystemPacket Packet(int8_t mode, int8_t frameRate) {
  SystemPacket packet;
  packet.streamMode = mode;
  packet.frameRate = frameRate;
  return packet;
}

TEST(PacingTest, NominalInterval) {
  // Rounds up: 1006 / 7 gives 143, and a rate of 0 is treated as 5, giving 200.
  EXPECT_EQ(NominalInterval(0), 200);
  EXPECT_EQ(NominalInterval(5), 200);
  EXPECT_EQ(NominalInterval(25), 40);
  EXPECT_EQ(NominalInterval(7), 143);
}

// The base interval is always 200. Mode 0 cases test both edges: 3000 ms counts as plenty (x0.5),
// 1000 ms as normal. The other rows put dwSleep just either side of each threshold; mode 1 and
// mode 2 share the audio rules.
TEST(PacingTest, TargetIntervalTable) {
  struct Case {
    int mode;
    int32_t queuedMs;
    bool prior;
    int32_t sleep;
    int32_t expected;
    const char* trace;
  } cases[] = {
      {0, 3200, false, 0, 100, ""},
      {0, 800, false, 0, 400, ""},
      {0, 2000, false, 0, 200, ""},
      {0, 3000, false, 0, 100, ""},
      {0, 1000, false, 0, 200, ""},
      {2, 0, true, 350, 280, " IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/2"},
      {2, 0, true, 101, 240, " IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/6"},
      {2, 0, true, 100, 200, ""},
      {1, 0, false, 301, 120, " !IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/2"},
      {2, 0, false, 200, 160, " !IsPrior &&  dwSleep > MAX_TIME_INTERVAL_MS/4"},
      {2, 0, false, 150, 200, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    EXPECT_EQ(ChooseTargetInterval(c.mode, 200, c.queuedMs, c.prior, c.sleep, &trace), c.expected)
        << c.mode << " " << c.queuedMs << " " << c.sleep;
    EXPECT_EQ(trace, c.trace);
  }
}

TEST(SyncClockTest, ComparesVideoWithAudio) {
  SyncClock clock;
  int32_t sleep = -1;
  bool prior = true;
  // Before any description, the clock refuses to show video.
  EXPECT_FALSE(clock.SyncVideo(100, sleep, prior));  // no description yet
  clock.SetSystemPacket(Packet(2, 25));
  clock.SetAudioPosition(10000);
  struct Case {
    int32_t stamp;
    bool show, prior;
    int32_t sleep;
  } cases[] = {{10350, true, true, 350},
               {9800, true, false, 200},
               {9300, false, false, 0},
               {10700, true, true, 700},
               {10000, true, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(clock.SyncVideo(c.stamp, sleep, prior), c.show) << c.stamp;
    EXPECT_EQ(prior, c.prior) << c.stamp;
    EXPECT_EQ(sleep, c.sleep) << c.stamp;
  }
  // The video position follows the last stamp compared, here 10000.
  EXPECT_EQ(clock.VideoPosition(), 10000);
  EXPECT_EQ(clock.GetPlayTime(), 10000);
  clock.SetAudioPosition(0);  // no audio yet: far-ahead video waits only 100 ms
  EXPECT_TRUE(clock.SyncVideo(5000, sleep, prior));
  EXPECT_TRUE(prior);
  EXPECT_EQ(sleep, 100);
  clock.Reset();
  EXPECT_FALSE(clock.HasSystemPacket());
  EXPECT_EQ(clock.AudioPosition(), 0);
}

class PlayThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { queue_ = std::make_unique<FrameQueue>(&clock_); }

  void Describe(const SystemPacket& packet) {
    queue_->SetSystemPacket(packet);
    queue_->ApplySystemPacket();
  }
  void Queue(int frames) {
    // Only the count of queued frames matters to these tests; PlayFrame is handed its own bytes.
    const uint8_t frame[16] = {0, 0, 0, 1, 9};
    for (int i = 0; i < frames; ++i) queue_->InserMsg(frame, sizeof(frame), 0);
  }

  SyncClock clock_;
  FakeTimer timer_;
  RecordingView view_;
  std::unique_ptr<FrameQueue> queue_;
};

TEST_F(PlayThreadTest, FramesBeforeTheDescriptionAreDiscarded) {
  TracingPlayThread player(*queue_, clock_, view_, &timer_);
  const uint8_t frame[4] = {1, 2, 3, 4};
  // No description yet: FirstFrame sleeps 10, finds no packet and returns before anything is
  // presented.
  player.PlayFrame(frame, 4, 0);
  EXPECT_TRUE(view_.Lengths().empty());
  EXPECT_EQ(timer_.Sleeps(), (std::vector<int>{10}));
  Describe(Packet(1, 0));
  player.PlayFrame(frame, 4, 0);
  EXPECT_EQ(view_.Lengths(), (std::vector<int>{4}));
  EXPECT_EQ(player.StreamDescription().frameRate, 5);
  EXPECT_EQ(view_.StartRates(), (std::vector<int>{5})) << "the stage hears of the new stream once";
  // Second call: 10 from FirstFrame, then rate 0 becomes 5, so base is 200; mode 1 with an empty
  // queue and no audio lag keeps 200, and the whole 200 is slept.
  EXPECT_EQ(timer_.Sleeps(), (std::vector<int>{10, 10, 200}));
  EXPECT_EQ(player.Traces(), (std::vector<std::string>{" Ex first get  system pack !!!!"}));
}

TEST_F(PlayThreadTest, QueuedVideoPacesModeZero) {
  Describe(Packet(0, 5));
  TracingPlayThread player(*queue_, clock_, view_, &timer_);
  const uint8_t frame[4] = {};
  struct Case {
    int queued;
    int32_t interval;
  } cases[] = {{16, 100}, {4, 400}, {10, 200}};
  for (const Case& c : cases) {
    // Flush empties the queue so each case starts from exactly its own count.
    queue_->Flush();
    Queue(c.queued);
    player.PlayFrame(frame, 4, 0);
    EXPECT_EQ(player.LastTargetInterval(), c.interval) << c.queued;
    EXPECT_EQ(timer_.Sleeps().back(), c.interval);
  }
}

TEST_F(PlayThreadTest, NominalPaceCatchesUpWithABacklog) {
  Describe(Packet(1, 25));
  TracingPlayThread player(*queue_, clock_, view_, &timer_);
  const uint8_t frame[4] = {};
  player.PlayFrame(frame, 4, 0);  // first frame: settles the stream
  struct Case {
    int queued;
    int sleep;  // 0: none
  } cases[] = {{12, 0}, {2, 0}, {1, 24}, {0, 40}};
  for (const Case& c : cases) {
    queue_->Flush();
    Queue(c.queued);
    const size_t before = timer_.Sleeps().size();
    player.PlayFrame(frame, 4, 40);
    if (c.sleep == 0) {
      EXPECT_EQ(timer_.Sleeps().size(), before) << c.queued;
    } else {
      ASSERT_GT(timer_.Sleeps().size(), before) << c.queued;
      EXPECT_EQ(timer_.Sleeps().back(), c.sleep) << c.queued;
    }
    EXPECT_EQ(view_.Lengths().back(), 4);
  }
}

TEST_F(PlayThreadTest, AudioPositionPacesModeTwo) {
  Describe(Packet(2, 5));
  clock_.SetAudioPosition(10000);
  TracingPlayThread player(*queue_, clock_, view_, &timer_);
  const uint8_t frame[4] = {};
  // 350 ms ahead of audio at 10000 takes the x1.4 branch: 200 becomes 280.
  player.PlayFrame(frame, 4, 10350);
  EXPECT_EQ(player.LastTargetInterval(), 280);
  // 200 ms behind, not prior, takes the x0.8 branch: 160.
  player.PlayFrame(frame, 4, 9800);
  EXPECT_EQ(player.LastTargetInterval(), 160);
  const size_t sleepsBefore = timer_.Sleeps().size();
  // The clock says not to show it, yet it still reaches PresentFrame (hence three lengths), with a
  // "drop frame" trace and no sleep.
  player.PlayFrame(frame, 4, 9300);  // late: shown at once
  EXPECT_EQ(timer_.Sleeps().size(), sleepsBefore);
  EXPECT_EQ(view_.Lengths().size(), 3u);
  const std::vector<std::string> traces = player.Traces();
  EXPECT_EQ(traces.back(), "drop frame");

  // Far ahead: the player waits for the audio to move, then compares again.
  std::thread audio([this] {
    // Real sleep, so the player is already inside its wait for audio when the position moves.
    SleepMs(50);
    clock_.SetAudioPosition(10400);
  });
  // 700 ms ahead exceeds MAX_TIME_INTERVAL_MS while prior, so the loop waits on the clock and
  // compares again once audio is at 10400.
  player.PlayFrame(frame, 4, 10700);
  audio.join();
  EXPECT_EQ(player.LastTargetInterval(), 240);  // 300 ms ahead: x 1.2
  EXPECT_EQ(view_.Lengths().size(), 4u);
}

// Each frame reaches the stage in the buffer it was queued in (handed over,
// not copied), whatever its size.
TEST_F(PlayThreadTest, ThreadHandsEachQueuedFrameOverInItsOwnBuffer) {
  Describe(Packet(1, 50));
  // No timer given: the real tick counter and real sleeps pace this thread.
  VideoPlayThread player(*queue_, clock_, view_);
  const uint8_t small[8] = {0, 0, 0, 1, 9};
  std::vector<uint8_t> large(100000, 7);
  for (uint32_t i = 0; i < 4; ++i) queue_->InserMsg(small, sizeof(small), 1000 + 20 * i);
  queue_->InserMsg(small, 0, 1080);  // an empty frame is skipped
  queue_->InserMsg(large.data(), static_cast<int32_t>(large.size()), 1100);
  player.Start();
  // Polls for at most 300 x 10 ms for the five playable frames.
  for (int i = 0; i < 300 && view_.Lengths().size() < 5; ++i) SleepMs(10);
  player.RequestStop();
  player.WaitForExit();
  // The zero-length frame is handed back by TakeFrame and never presented, so only five lengths
  // appear.
  EXPECT_EQ(view_.Lengths(), (std::vector<int>{8, 8, 8, 8, 100000}));
  EXPECT_EQ(view_.Stamps(), (std::vector<uint32_t>{1000, 1020, 1040, 1060, 1100}))
      << "every frame reaches the stage with its own time stamp";
  EXPECT_EQ(view_.InBuffers(), std::vector<bool>(5, true));
}

// A live stream is never paced: a frame with nothing behind it is shown at
// once, one with newer frames behind it is only decoded.
TEST_F(PlayThreadTest, LiveStreamShowsEachFrameAtOnce) {
  SystemPacket live = Packet(1, 25);
  live.live = true;
  Describe(live);
  TracingPlayThread player(*queue_, clock_, view_, &timer_);
  const uint8_t frame[4] = {};
  // Only FirstFrame's 10 ms sleep happens here; live frames add none after it.
  player.PlayFrame(frame, 4, 0);  // first frame: settles the stream
  const size_t sleeps = timer_.Sleeps().size();
  for (uint32_t stamp : {40u, 80u, 120u}) player.PlayFrame(frame, 4, static_cast<int32_t>(stamp));
  EXPECT_EQ(view_.Stamps(), (std::vector<uint32_t>{0, 40, 80, 120}));
  EXPECT_EQ(timer_.Sleeps().size(), sleeps) << "no nominal-pace sleep between live pictures";
  Queue(2);
  // Two frames wait behind this one, so it goes to CatchUpFrame and not PresentFrame.
  player.PlayFrame(frame, 4, 160);
  EXPECT_EQ(view_.CaughtUp(), (std::vector<uint32_t>{160})) << "newer frames wait: decode only";
  EXPECT_EQ(view_.Stamps().size(), 4u);
  EXPECT_EQ(timer_.Sleeps().size(), sleeps);
}

// A burst (the frames of a stall arriving at once): every frame reaches the
// decoder in order, only the newest is shown.
TEST_F(PlayThreadTest, LiveBacklogIsDecodedAndOnlyItsNewestShown) {
  SystemPacket live = Packet(1, 25);
  live.live = true;
  Describe(live);
  VideoPlayThread player(*queue_, clock_, view_);
  const uint8_t unit[8] = {0, 0, 0, 1, 9};
  // All six frames are queued before the thread starts, so each of the first five has newer ones
  // behind it when taken.
  for (uint32_t i = 0; i < 6; ++i) queue_->InserMsg(unit, sizeof(unit), 40 * i);
  player.Start();
  for (int i = 0; i < 300 && view_.Stamps().empty(); ++i) SleepMs(10);
  player.RequestStop();
  player.WaitForExit();
  EXPECT_EQ(view_.CaughtUp(), (std::vector<uint32_t>{0, 40, 80, 120, 160}));
  // Only the last frame, stamp 200, finds the queue empty and is presented.
  EXPECT_EQ(view_.Stamps(), (std::vector<uint32_t>{200}));
}

}  // namespace
}  // namespace tolvik
