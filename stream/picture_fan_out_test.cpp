/*
 * Plays a fake camera through a stream supervisor and attaches and detaches consumers while frames
 * flow. It checks that a late consumer gets the geometry at once, that a second attach of the same
 * pointer counts once, and that a detached consumer sees no more frames.
 */
#include "stream/picture_fan_out.h"

#include <gtest/gtest.h>

#include "stream/fake_camera.h"
#include "stream/stream_supervisor.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

class CountingConsumer : public PictureConsumer {
 public:
  void OnPictureGeometry(int width, int height) override {
    width_.store(width);
    height_.store(height);
  }
  void OnFrame(const DecodedFrame& frame) override {
    if (frame.decoder.HasPicture()) pictures_.fetch_add(1);
  }
  int Pictures() const { return pictures_.load(); }
  int Width() const { return width_.load(); }

 private:
  std::atomic<int> pictures_{0};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

// Consumers come and go while pictures flow; a late one learns the size at
// once; a detached one is called no more. Run under ThreadSanitizer.
TEST(PictureFanOutTest, ConsumersComeAndGoWhileFramesFlow) {
  SetEnglishTexts();
  // Pictures need a real decoded clip, so without ffmpeg the test is skipped.
  if (!HaveFfmpeg() || ClipUnits().empty()) GTEST_SKIP() << "needs ffmpeg with libx264";
  FakeCamera camera({Attempt::kPlay});
  SupervisorOptions options;
  options.tickMs = 5;
  StreamSupervisor stream(StreamKey{}, FakeMaker(camera), options);
  CountingConsumer steady;
  stream.Pictures().Attach(&steady);
  stream.Start();
  // Waits up to about five seconds for the steady consumer's third picture.
  for (int i = 0; i < 500 && steady.Pictures() < 3; ++i) SleepMs(10);
  ASSERT_GE(steady.Pictures(), 3);
  EXPECT_EQ(stream.Pictures().Consumers(), 1);

  for (int round = 0; round < 20; ++round) {
    auto late = std::make_unique<CountingConsumer>();
    stream.Pictures().Attach(late.get());
    stream.Pictures().Attach(late.get());  // once only
    // 160 is the clip's width; Attach tells it from the stored geometry before any new frame.
    EXPECT_EQ(late->Width(), 160) << "told at once";
    EXPECT_EQ(stream.Pictures().Consumers(), 2);
    // Sleeps 0, 10 and 20 in turn, so detaches fall at different points in the frame flow.
    SleepMs(round % 3 * 10);
    stream.Pictures().Detach(late.get());
    const int seen = late->Pictures();
    SleepMs(5);
    // A count unchanged after the detach shows Detach waited out any call in progress.
    EXPECT_EQ(late->Pictures(), seen) << "called after its detach";
  }
  EXPECT_EQ(stream.Pictures().Consumers(), 1);
  const uint64_t counted = stream.Pictures().Pictures();
  // The fan-out counts a picture before calling its consumers, so its count is never behind
  // steady's.
  EXPECT_GE(counted, static_cast<uint64_t>(steady.Pictures()));
  EXPECT_GT(stream.Pictures().LastPictureMs(), 0);
  stream.Pictures().Detach(&steady);
}

}  // namespace
}  // namespace tolvik
