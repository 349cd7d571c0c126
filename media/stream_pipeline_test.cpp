#include "media/stream_pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "media/annexb.h"
#include "media/test_clip.h"
#include "platform/kernel.h"
#include "protocol/test_packets.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// Keeps what each frame arrived with.
class RecordingConsumer : public PictureConsumer {
 public:
  void OnPictureGeometry(int width, int height) override {
    std::lock_guard<std::mutex> guard(mutex_);
    geometry_.push_back({width, height});
  }
  void OnFrame(const DecodedFrame& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    stamps_.push_back(frame.timeStamp);
    widths_.push_back(frame.stream.width);
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return stamps_;
  }
  std::vector<int> StreamWidths() {
    std::lock_guard<std::mutex> guard(mutex_);
    return widths_;
  }
  std::vector<std::pair<int, int>> Geometry() {
    std::lock_guard<std::mutex> guard(mutex_);
    return geometry_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> stamps_;
  std::vector<int> widths_;
  std::vector<std::pair<int, int>> geometry_;
};

void Feed(StreamPipeline& pipeline, const Bytes& packet) {
  pipeline.Session().PutPacketToQueueOwspEx(packet.data(), static_cast<int>(packet.size()));
}

bool WaitForFrames(RecordingConsumer& consumer, size_t count) {
  for (int i = 0; i < 300 && consumer.Stamps().size() < count; ++i) SleepMs(10);
  return consumer.Stamps().size() >= count;
}

// Two streams side by side: each consumer sees only its own stream's frames,
// each with the time stamp the device gave it, and its own description.
TEST(StreamPipelineTest, TwoPipelinesKeepTheirFramesStampsAndDescriptionsApart) {
  SetEnglishTexts();
  RecordingConsumer firstConsumer;
  RecordingConsumer secondConsumer;
  {
    StreamPipeline first(firstConsumer);
    StreamPipeline second(secondConsumer);
    first.Session().state.store(kStateConnecting);
    second.Session().state.store(kStateConnecting);
    Feed(first, Packet({StreamFormat(1, 512, 352, 288, 25)}));
    Feed(second, Packet({StreamFormat(1, 2048, 704, 576, 25)}));
    Feed(first, Packet({FrameHeader(400), Frame(100, 10, 1)}));
    Feed(second, Packet({FrameHeader(7000), Frame(100, 12, 2)}));
    Feed(first, Packet({FrameHeader(440), Frame(102, 5, 3)}));
    ASSERT_TRUE(WaitForFrames(firstConsumer, 2));
    ASSERT_TRUE(WaitForFrames(secondConsumer, 1));
    EXPECT_EQ(first.PictureWidth(), 352) << "the described size until a picture is decoded";
    EXPECT_EQ(second.PictureHeight(), 576);
    EXPECT_NE(&first.Clock(), &second.Clock());
  }
  EXPECT_EQ(firstConsumer.Stamps(), (std::vector<uint32_t>{400, 440}));
  EXPECT_EQ(secondConsumer.Stamps(), (std::vector<uint32_t>{7000}));
  EXPECT_EQ(firstConsumer.StreamWidths(), (std::vector<int>{352, 352}));
  EXPECT_EQ(secondConsumer.StreamWidths(), (std::vector<int>{704}));
  ASSERT_FALSE(secondConsumer.Geometry().empty());
  EXPECT_EQ(secondConsumer.Geometry().front(), (std::pair<int, int>{704, 576}));
}

// The destructor ends the play thread before the consumer goes: nothing is
// handed over once the pipeline is gone, even with frames still queued.
TEST(StreamPipelineTest, NothingReachesTheConsumerAfterTheDestructor) {
  SetEnglishTexts();
  RecordingConsumer consumer;
  {
    StreamPipeline pipeline(consumer);
    pipeline.Session().state.store(kStateConnecting);
    Feed(pipeline, Packet({StreamFormat(1, 512, 352, 288, 5)}));
    for (uint32_t i = 0; i < 20; ++i) Feed(pipeline, Packet({FrameHeader(i), Frame(102, 8)}));
    ASSERT_TRUE(WaitForFrames(consumer, 1));
  }
  const size_t seen = consumer.Stamps().size();
  EXPECT_LT(seen, 20u) << "at 5 frames a second the queue cannot have drained";
  SleepMs(300);
  EXPECT_EQ(consumer.Stamps().size(), seen);
}

// A source that pushes the test's frames straight into the pipeline.
class PushSource : public StreamSource {
 public:
  explicit PushSource(StreamSink& sink) : sink_(sink) {}
  ~PushSource() override { sink_.PushEnd(); }
  int OpenUrl(const std::u16string&) override { return 1; }
  void Stop() override {}
  StreamSink& Sink() { return sink_; }

 private:
  StreamSink& sink_;
};

StreamPipeline::SourceMaker PushSourceMaker(PushSource** made) {
  return [made](StreamSink& sink) {
    auto source = std::make_unique<PushSource>(sink);
    *made = source.get();
    return source;
  };
}

// The pipeline, not the source, starts its play thread: with the first frame
// of a stream; the stream's end stops it, empties the queue and makes the
// clock forget the description, and the next frames start it again.
TEST(StreamPipelineTest, FramesStartThePlayThreadAndTheEndStopsIt) {
  RecordingConsumer consumer;
  PushSource* source = nullptr;
  StreamPipeline pipeline(consumer, PushSourceMaker(&source));
  StreamSink& sink = source->Sink();
  EXPECT_FALSE(pipeline.PlayThreadRunning());
  SystemPacket description;
  description.streamMode = 1;
  description.frameRate = 100;
  description.live = true;
  sink.PushDescription(description);
  const uint8_t unit[8] = {0, 0, 0, 1, 9};
  for (uint32_t i = 0; i < 20; ++i) sink.PushPacket(StreamPacket{unit, sizeof unit, i});
  EXPECT_TRUE(pipeline.PlayThreadRunning());
  ASSERT_TRUE(WaitForFrames(consumer, 1));
  sink.PushEnd();
  EXPECT_FALSE(pipeline.PlayThreadRunning());
  EXPECT_EQ(pipeline.Queue().GetFrameCount(), 0);
  EXPECT_FALSE(pipeline.Clock().HasSystemPacket());
  EXPECT_TRUE(pipeline.Queue().IsBuffering());
  const size_t shown = consumer.Stamps().size();
  sink.PushDescription(description);
  sink.PushPacket(StreamPacket{unit, sizeof unit, 1000});
  EXPECT_TRUE(pipeline.PlayThreadRunning());
  ASSERT_TRUE(WaitForFrames(consumer, shown + 1));
  EXPECT_EQ(consumer.Stamps().back(), 1000u);
}

// The checksum of every picture handed on.
class PictureSums : public PictureConsumer {
 public:
  void OnFrame(const DecodedFrame& frame) override {
    std::lock_guard<std::mutex> guard(mutex_);
    sums_.push_back(frame.decoder.HasPicture() ? testing::PictureMd5(frame.decoder.Picture())
                                               : "none");
    stamps_.push_back(frame.timeStamp);
  }
  std::vector<std::string> Sums() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sums_;
  }
  std::vector<uint32_t> Stamps() {
    std::lock_guard<std::mutex> guard(mutex_);
    return stamps_;
  }
  bool WaitFor(size_t count) {
    for (int i = 0; i < 500 && Sums().size() < count; ++i) SleepMs(10);
    return Sums().size() >= count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> sums_;
  std::vector<uint32_t> stamps_;
};

// A live source's frames through the real decoder: a burst is decoded whole
// (the newest picture is exact only if every reference before it was
// decoded) and shown once; frames delivered one by one are each shown.
TEST(StreamPipelineTest, LiveBurstShowsOnlyTheNewestPictureDecodedFromEveryUnit) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  testing::TempFolder folder;
  const std::string clip = folder.Path() + "/live.h264";
  ASSERT_TRUE(testing::MakeClip(clip, 176, 144, 15));
  const std::vector<std::string> expected = testing::ReferenceMd5(clip);
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(clip);
  const std::vector<AccessUnitSpan> units = SplitAccessUnits(bytes.data(), bytes.size());
  ASSERT_EQ(units.size(), 15u);
  ASSERT_EQ(expected.size(), 15u);
  SystemPacket live;
  live.streamMode = 1;
  live.frameRate = 25;
  live.live = true;
  // Compressed bytes copied between the source and the decoder, per byte
  // pushed: each frame is copied once, into the queue, and then handed over.
  double copiesPerFrame = 0;
  auto run = [&](PictureSums& consumer, bool burst) {
    PushSource* source = nullptr;
    StreamPipeline pipeline(consumer, PushSourceMaker(&source));
    StreamSink& sink = source->Sink();
    sink.PushDescription(live);
    uint64_t pushed = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      const StreamPacket packet{bytes.data() + units[i].offset,
                                static_cast<int32_t>(units[i].length),
                                static_cast<uint32_t>(40 * i)};
      pushed += units[i].length;
      // A burst: every frame but the last is queued before the play thread
      // runs, as after a stall; the last one's push starts it.
      if (burst && i + 1 < units.size()) {
        pipeline.Queue().InsertPacket(packet);
        continue;
      }
      sink.PushPacket(packet);
      if (!burst) {
        ASSERT_TRUE(consumer.WaitFor(i + 1)) << i;
      }
    }
    ASSERT_TRUE(consumer.WaitFor(1));
    SleepMs(100);  // time for any further (wrong) picture
    copiesPerFrame =
        static_cast<double>(pipeline.CopiedFrameBytes()) / static_cast<double>(pushed);
  };
  PictureSums burst;
  run(burst, true);
  EXPECT_EQ(burst.Sums(), (std::vector<std::string>{expected.back()}));
  EXPECT_EQ(burst.Stamps(), (std::vector<uint32_t>{14 * 40}));
  PictureSums steady;
  run(steady, false);
  EXPECT_EQ(steady.Sums(), expected);
  std::printf("compressed copies per frame, source to decoder: %.2f\n", copiesPerFrame);
  EXPECT_EQ(copiesPerFrame, 1.0);
}

}  // namespace
}  // namespace tolvik

namespace tolvik {
namespace {

// Writes down what a tap is handed.
class TapLog : public CompressedStreamSink {
 public:
  void OnDescription(const CompressedStreamInfo& info) override {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("description " + std::to_string(static_cast<int>(info.codec)) + " " +
                      std::to_string(info.width) + "x" + std::to_string(info.height));
  }
  void OnPacket(const uint8_t* data, size_t size, uint32_t timeStampMs) override {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("packet " + std::string(reinterpret_cast<const char*>(data), size) + " " +
                      std::to_string(timeStampMs));
  }
  void OnEnd() override {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back("end");
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The tap sees the stream as the source pushed it: a tap set after the
// description gets it at once, a repeated description is not told again (a
// device repeats it), the codec is mapped (MJPEG is "other"), the end and
// the next attempt's description follow, and a removed tap hears nothing.
TEST(StreamPipelineTest, TapGetsTheDescriptionThePacketsAndTheEnd) {
  RecordingConsumer consumer;
  PushSource* source = nullptr;
  TapLog tap;
  {
    StreamPipeline pipeline(consumer, PushSourceMaker(&source), StreamSettings{});
    SystemPacket h265;
    h265.streamMode = 1;
    h265.frameRate = 25;
    h265.width = 352;
    h265.height = 288;
    h265.codec = VideoCodec::kH265;
    source->Sink().PushDescription(h265);
    pipeline.SetTap(&tap);
    source->Sink().PushDescription(h265);
    const std::string first = "AB";
    const std::string second = "CDE";
    source->Sink().PushPacket(
        StreamPacket{reinterpret_cast<const uint8_t*>(first.data()), 2, 40});
    source->Sink().PushPacket(
        StreamPacket{reinterpret_cast<const uint8_t*>(second.data()), 3, 80});
    source->Sink().PushEnd();
    SystemPacket mjpeg = h265;
    mjpeg.codec = VideoCodec::kMjpeg;
    source->Sink().PushDescription(mjpeg);
    pipeline.SetTap(nullptr);
    source->Sink().PushPacket(
        StreamPacket{reinterpret_cast<const uint8_t*>(first.data()), 2, 120});
  }
  EXPECT_EQ(tap.Events(), (std::vector<std::string>{"description 1 352x288", "packet AB 40",
                                                    "packet CDE 80", "end",
                                                    "description 2 352x288"}));
}

}  // namespace
}  // namespace tolvik
