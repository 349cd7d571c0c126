// A live stream from the device simulator becomes pictures: the session
// queues frames, the play thread paces them, the pipeline decodes them and the
// presenter draws them into the 240 x 192 video area.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/stream_pipeline.h"
#include "media/test_clip.h"
#include "media/video_presenter.h"
#include "platform/kernel.h"
#include "protocol/device_session.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "tests/protocol_e2e_device.h"

namespace tolvik {
namespace {

class CountingPresenter : public VideoPresenter {
 public:
  using VideoPresenter::VideoPresenter;
  void OnFrame(const DecodedFrame& frame) override {
    VideoPresenter::OnFrame(frame);
    frames.fetch_add(1);
  }
  std::atomic<int> frames{0};
};

TEST(PictureE2eTest, LiveStreamBecomesPicturesInTheVideoArea) {
  testing::SimulatedDevice device({"--fps", "25"});
  const int port = device.WaitForPort();
  ASSERT_GT(port, 0) << "simulator did not start";
  SetCurrentLoginSettings(testing::SimulatorLogin(port));
  SetEnglishTexts();

  ImageSurface surface(240, 320);
  FixedScreenMetrics screen(240, 320);
  CountingPresenter presenter(&surface, screen);
  {
    StreamPipeline pipeline(presenter);
    ASSERT_EQ(pipeline.Session().Connect(), 1);
    for (int i = 0; i < 1000 && presenter.frames.load() < 25; ++i) SleepMs(10);
    pipeline.Session().Stop();
    EXPECT_EQ(pipeline.PictureWidth(), 352);
    EXPECT_EQ(pipeline.PictureHeight(), 288);
  }
  EXPECT_GE(presenter.frames.load(), 25);
  EXPECT_EQ(presenter.PictureWidth(), 352);
  EXPECT_EQ(presenter.PictureHeight(), 288);
  // The test pattern fills the video area with more than a few colours, and
  // nothing is drawn outside it.
  std::set<uint16_t> colours;
  for (int y = 17; y < 17 + 192; ++y) {
    for (int x = 0; x < 240; ++x) colours.insert(surface.Image().At(x, y));
  }
  EXPECT_GT(colours.size(), 8u);
  EXPECT_EQ(surface.Image().At(120, 16), 0);
  EXPECT_EQ(surface.Image().At(120, 17 + 192), 0);
}

// Keeps every frame presented, and for every picture drawn in the window the
// checksum of the decoded picture (what the video area is scaled from) and
// where the frame that carried it starts among the bytes presented.
class RecordingPresenter : public VideoPresenter {
 public:
  using VideoPresenter::VideoPresenter;
  void OnFrame(const DecodedFrame& frame) override {
    VideoPresenter::OnFrame(frame);
    std::lock_guard<std::mutex> guard(mutex_);
    if (frame.unit && frame.unitLength > 0) {
      unitStartOfStamp_[frame.unitTimeStamp] = presented_.size();
      presented_.insert(presented_.end(), frame.unit, frame.unit + frame.unitLength);
    }
    ++frames_;
    if (!frame.decoder.HasPicture()) return;
    sums_.push_back(testing::PictureMd5(frame.decoder.Picture()));
    // The picture's time stamp names the frame that carried it.
    const auto start = unitStartOfStamp_.find(frame.timeStamp);
    pictureUnitStarts_.push_back(start != unitStartOfStamp_.end() ? start->second
                                                                  : static_cast<size_t>(-1));
  }
  int Pictures() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(sums_.size());
  }
  std::vector<std::string> Sums() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sums_;
  }
  std::vector<size_t> PictureUnitStarts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return pictureUnitStarts_;
  }
  std::vector<uint8_t> Presented() {
    std::lock_guard<std::mutex> guard(mutex_);
    return presented_;
  }
  int Frames() {
    std::lock_guard<std::mutex> guard(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> presented_;
  std::map<uint32_t, size_t> unitStartOfStamp_;  // the latest unit of each stamp
  std::vector<std::string> sums_;
  std::vector<size_t> pictureUnitStarts_;
  int frames_ = 0;
};

// Where ffmpeg's parser found the frame of each picture, in display order.
std::vector<size_t> ReferenceUnitStarts(const std::string& clip) {
  std::vector<size_t> starts;
  std::istringstream lines(testing::CommandOutput(
      "ffprobe -hide_banner -loglevel error -show_entries frame=pkt_pos -of csv=p=0 '" + clip +
      "'"));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      starts.push_back(std::stoul(line));
  }
  return starts;
}

// Streams with B-frames, from files and from the simulator's own encoder, are
// drawn picture for picture as ffmpeg decodes the same frames: bit-exact, in
// display order, none twice, and with no more frames held back than the
// stream's reordering needs. Each picture also names the frame that carried it
// (what the frame events' time stamps are taken from).
TEST(PictureE2eTest, BFrameStreamsDrawEveryPictureInDisplayOrder) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  testing::TempFolder folder;
  struct Case {
    const char* name;
    const char* clipOptions;  // empty: the simulator's test pattern
    std::vector<std::string> deviceOptions;
    int maxHeldBack;
  } cases[] = {
      {"bf1", "-bf 1 -b-pyramid none", {}, 1},
      {"bf2", "-bf 2 -profile:v main", {}, 2},
      {"bf3-pyramid", "-bf 3 -b-pyramid normal", {}, 3},
      {"pattern-bf2", "", {"--bframes", "2"}, 2},
  };
  constexpr int kClipFrames = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = {"--fps", "50"};
    if (*c.clipOptions) {
      const std::string clip = folder.Path() + "/" + c.name + ".h264";
      ASSERT_TRUE(testing::MakeClip(clip, 352, 288, kClipFrames,
                                    std::string(c.clipOptions) + " -g 25 -x264-params aud=1"));
      options.insert(options.end(), {"--source", clip});
    }
    options.insert(options.end(), c.deviceOptions.begin(), c.deviceOptions.end());
    testing::SimulatedDevice device(options);
    const int port = device.WaitForPort();
    ASSERT_GT(port, 0) << "simulator did not start";
    SetCurrentLoginSettings(testing::SimulatorLogin(port));
    SetEnglishTexts();

    ImageSurface surface(240, 320);
    FixedScreenMetrics screen(240, 320);
    RecordingPresenter presenter(&surface, screen);
    {
      StreamPipeline pipeline(presenter);
      ASSERT_EQ(pipeline.Session().Connect(), 1);
      // Past the end of a looping clip, so the restart is covered as well.
      for (int i = 0; i < 1500 && presenter.Pictures() < kClipFrames + 15; ++i) SleepMs(10);
      pipeline.Session().Stop();
    }

    // ffmpeg decodes exactly the frames that were presented.
    const std::string received = folder.Path() + "/" + c.name + "-received.h264";
    const std::vector<uint8_t> bytes = presenter.Presented();
    std::ofstream(received, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::vector<std::string> reference = testing::ReferenceMd5(received);
    const std::vector<std::string> drawn = presenter.Sums();
    ASSERT_GE(drawn.size(), static_cast<size_t>(kClipFrames + 15));
    ASSERT_LE(drawn.size(), reference.size());
    EXPECT_EQ(drawn, std::vector<std::string>(reference.begin(), reference.begin() + drawn.size()));
    const std::vector<size_t> starts = presenter.PictureUnitStarts();
    const std::vector<size_t> referenceStarts = ReferenceUnitStarts(received);
    ASSERT_LE(starts.size(), referenceStarts.size());
    EXPECT_EQ(starts, std::vector<size_t>(referenceStarts.begin(),
                                          referenceStarts.begin() + starts.size()));
    const int heldBack = presenter.Frames() - static_cast<int>(drawn.size());
    EXPECT_GE(heldBack, 1);
    EXPECT_LE(heldBack, c.maxHeldBack);
  }
}

}  // namespace
}  // namespace tolvik
