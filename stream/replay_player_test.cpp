#include "stream/replay_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "media/test_clip.h"
#include "platform/kernel.h"
#include "replay/clip_export.h"
#include "replay/recording_reader.h"
#include "replay/replay_memory_pool.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

constexpr int kFrames = 48;  // a key frame every 12
constexpr int64_t kFirstWallMs = 1'700'000'000'000;

// What the player showed: each picture's checksum and wall-clock time.
class ShownLog : public ReplayView {
 public:
  void OnReplayFrame(const DecodedFrame& frame, int64_t wallMs) override {
    std::lock_guard<std::mutex> guard(mutex_);
    sums_.push_back(PictureMd5(frame.decoder.Picture()));
    walls_.push_back(wallMs);
  }
  std::vector<std::string> Sums() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sums_;
  }
  std::vector<int64_t> Walls() {
    std::lock_guard<std::mutex> guard(mutex_);
    return walls_;
  }
  size_t Count() { return Sums().size(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> sums_;
  std::vector<int64_t> walls_;
};

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const int64_t until = MonotonicMs() + ms;
  while (!done()) {
    if (MonotonicMs() > until) return false;
    SleepMs(2);
  }
  return true;
}

// A buffer holding a 160 x 120 clip that arrived one unit every 40 ms, and
// ffmpeg's checksums of its pictures.
class ReplayPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg with libx264";
    const std::string path = folder_.Path() + "/clip.h264";
    ASSERT_TRUE(MakeClip(path, 160, 120, kFrames));
    units_ = ParseUnits(AV_CODEC_ID_H264, ReadFileBytes(path));
    reference_ = ReferenceMd5(path);
    ASSERT_EQ(units_.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(reference_.size(), static_cast<size_t>(kFrames));
    buffer_.OnDescription({ReplayCodec::kH264, 160, 128, 25});
    for (int i = 0; i < kFrames; ++i) {
      now_ = kFirstWallMs + 40 * i;
      buffer_.OnPacket(units_[i].data(), units_[i].size(), static_cast<uint32_t>(40 * i));
    }
  }
  int64_t Wall(int frame) const { return kFirstWallMs + 40 * frame; }

  TempFolder folder_;
  std::vector<std::vector<uint8_t>> units_;
  std::vector<std::string> reference_;
  int64_t now_ = kFirstWallMs;
  ReplayMemoryPool pool_{64 << 20};
  ReplayBuffer buffer_{pool_, 600'000, [this] { return now_; }};
};

// A jump shows the picture that arrived last by the moment, decoded from the
// key frame before it; steps go one picture either way across key frames;
// each picture is the one ffmpeg decodes, with its arrival time.
// With several decoder threads a jump decodes on a frame-threaded decoder of
// its own and the play decoder catches up afterwards; with one, the play
// decoder does it all: the pictures are the same.
TEST_F(ReplayPlayerTest, SeekAndStepShowTheRightPictures) {
  for (const int threads : {0, 1, 2}) {
    SCOPED_TRACE(threads);
    ShownLog shown;
    ReplayPlayer player(buffer_, shown, threads);
    struct Move {
      const char* what;
      std::function<void()> act;
      int frame;  // the picture expected next
    };
    const std::vector<Move> moves = {
        {"seek between 30 and 31", [&] { player.Seek(Wall(30) + 20); }, 30},
        {"step back to 29", [&] { player.Step(-1); }, 29},
        {"step forward to 30", [&] { player.Step(1); }, 30},
        {"seek forward in the group to 34", [&] { player.Seek(Wall(34)); }, 34},
        {"seek forward past a key frame to 38", [&] { player.Seek(Wall(38) + 5); }, 38},
        {"step forward at once after a jump", [&] { player.Step(1); }, 39},
        {"seek far into a group", [&] { player.Seek(Wall(47)); }, 47},
        {"step back at once after a jump", [&] { player.Step(-1); }, 46},
        {"seek to the key frame 24", [&] { player.Seek(Wall(24)); }, 24},
        {"step back over the key frame", [&] { player.Step(-1); }, 23},
        {"step back", [&] { player.Step(-1); }, 22},
        {"step forward", [&] { player.Step(1); }, 23},
        {"step forward onto the key frame", [&] { player.Step(1); }, 24},
        {"seek before the buffer", [&] { player.Seek(kFirstWallMs - 5000); }, 0},
        {"seek past the newest", [&] { player.Seek(Wall(kFrames + 100)); }, kFrames - 1},
    };
    for (const Move& move : moves) {
      const size_t before = shown.Count();
      move.act();
      ASSERT_TRUE(WaitFor([&] { return shown.Count() == before + 1; })) << move.what;
      EXPECT_EQ(shown.Sums().back(), reference_[move.frame]) << move.what;
      EXPECT_EQ(shown.Walls().back(), Wall(move.frame)) << move.what;
      // The position follows the picture (it is set once the view has it).
      EXPECT_TRUE(WaitFor([&] { return player.Position().wallMs == Wall(move.frame); }, 2000))
          << move.what;
    }
    const size_t before = shown.Count();
    player.Step(1);  // at the newest picture: nothing further
    SleepMs(100);
    EXPECT_EQ(shown.Count(), before);
    EXPECT_FALSE(player.Position().playing);
  }
}

// Playing shows every picture in order at the chosen speed until the newest,
// and goes on with pictures that arrive later; pausing stops it.
TEST_F(ReplayPlayerTest, PlayGoesOnWithNewPicturesAndPauseStops) {
  ShownLog shown;
  ReplayPlayer player(buffer_, shown);
  player.SetSpeed(100);  // clamped to 8
  player.Seek(Wall(6));
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return player.Position().atEnd; }));
  EXPECT_EQ(player.Position().speed, kReplayFastest);
  std::vector<std::string> expected(reference_.begin() + 6, reference_.end());
  EXPECT_EQ(shown.Sums(), expected);

  // The camera sends on: the clip again, a key frame first.
  for (int i = 0; i < 12; ++i) {
    now_ = Wall(kFrames + i);
    buffer_.OnPacket(units_[i].data(), units_[i].size(), static_cast<uint32_t>(40 * (kFrames + i)));
  }
  ASSERT_TRUE(WaitFor([&] { return shown.Count() == expected.size() + 12; }));
  EXPECT_EQ(shown.Sums().back(), reference_[11]);
  EXPECT_EQ(shown.Walls().back(), Wall(kFrames + 11));
  const std::vector<int64_t> walls = shown.Walls();
  EXPECT_TRUE(std::is_sorted(walls.begin(), walls.end()));

  player.Seek(Wall(0));
  player.SetSpeed(0.25);
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return player.Position().wallMs >= Wall(1); }));
  player.Pause();
  SleepMs(50);
  const size_t paused = shown.Count();
  SleepMs(300);  // at 1/4 speed a picture is due every 160 ms
  EXPECT_EQ(shown.Count(), paused);
  EXPECT_FALSE(player.Position().playing);
}

// A clip exported from the buffer and opened again plays with the camera's
// pictures: every one as ffmpeg decodes the stream, a jump included.
TEST_F(ReplayPlayerTest, AnOpenedRecordingPlaysTheStreamsPictures) {
  const std::string path = folder_.Path() + "/clip.mp4";
  ASSERT_TRUE(ExportClip(buffer_.Read(0, INT64_MAX), path).Ok());
  const RecordingOpenResult opened = OpenRecording(path);
  ASSERT_TRUE(opened.Ok()) << opened.error;
  ShownLog shown;
  ReplayPlayer player(opened.recording->Buffer(), shown);
  const int64_t first = opened.recording->Buffer().Span().firstWallMs;
  player.Seek(first + 40 * 30);
  ASSERT_TRUE(WaitFor([&] { return shown.Count() == 1; }));
  EXPECT_EQ(shown.Sums().back(), reference_[30]);
  player.Seek(first);
  ASSERT_TRUE(WaitFor([&] { return shown.Count() == 2; }));
  player.SetSpeed(8);
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return player.Position().atEnd; }));
  std::vector<std::string> sums = shown.Sums();
  sums.erase(sums.begin());
  EXPECT_EQ(sums, reference_);
}

}  // namespace
}  // namespace tolvik
