// Test helpers: a camera whose connection attempts a test scripts (fail,
// refuse, play, stay silent, drop), and a pipeline maker over it. A playing
// attempt feeds a short real H.264 clip through the pipeline, so pictures
// are decoded as from a camera.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "media/stream_pipeline.h"
#include "media/test_clip.h"
#include "platform/kernel.h"
#include "shell/status_texts.h"
#include "stream/stream_key.h"

namespace tolvik::testing {

// The access units of a 160 x 120 clip (key frame every 12), made once.
inline const std::vector<std::vector<uint8_t>>& ClipUnits() {
  static const std::vector<std::vector<uint8_t>> units = [] {
    TempFolder folder;
    const std::string path = folder.Path() + "/clip.h264";
    if (folder.Path().empty() || !MakeClip(path, 160, 120, 48)) {
      return std::vector<std::vector<uint8_t>>{};
    }
    return ParseUnits(AV_CODEC_ID_H264, ReadFileBytes(path));
  }();
  return units;
}

enum class Attempt {
  kFail,    // cannot connect: ends at once with "Fail connect"
  kRefuse,  // the state the camera's refusal gives (FakeCamera::refusal)
  kPlay,    // connects and sends pictures while `sending`, until dropped
};

class FakeCamera {
 public:
  // Attempts follow `plan`; past its end, its last entry.
  explicit FakeCamera(std::vector<Attempt> plan) : plan_(std::move(plan)) {}

  Attempt Next() {
    std::lock_guard<std::mutex> guard(mutex_);
    times_.push_back(MonotonicMs());
    const size_t i = times_.size() - 1;
    return i < plan_.size() ? plan_[i] : plan_.back();
  }
  std::vector<int64_t> AttemptTimes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return times_;
  }
  int Attempts() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(times_.size());
  }

  std::atomic<bool> sending{true};   // a playing attempt sends frames
  std::atomic<bool> dropped{false};  // a playing attempt loses its connection
  std::atomic<int32_t> refusal{kStateBadUser};
  // A playing attempt says "Playing" as it connects, before any frame (as a
  // source does once its stream is described).
  std::atomic<bool> playingBeforeFrames{false};
  std::atomic<int> controls{0};  // commands that reached an attempt
  // The codec a playing attempt describes (its frames stay the H.264 clip).
  std::atomic<VideoCodec> codec{VideoCodec::kH264};

 private:
  std::mutex mutex_;
  std::vector<Attempt> plan_;
  std::vector<int64_t> times_;
};

class FakeSource final : public StreamSource {
 public:
  FakeSource(StreamSink& sink, FakeCamera& camera, Attempt attempt)
      : sink_(sink), camera_(camera), attempt_(attempt) {}
  ~FakeSource() override {
    Stop();
    sink_.PushEnd();
  }

  int OpenUrl(const std::u16string&) override {
    switch (attempt_) {
      case Attempt::kFail:
        state.store(kStateConnecting);
        SetStatus(::tolvik::GetStatusText(StatusText::kFailConnect));
        break;
      case Attempt::kRefuse:
        state.store(camera_.refusal.load());
        SetStatus(::tolvik::GetStatusText(StatusText::kInvalidUser));
        break;
      case Attempt::kPlay:
        state.store(kStateConnecting);
        SetStatus(::tolvik::GetStatusText(StatusText::kConnecting));
        if (camera_.playingBeforeFrames.load()) {
          state.store(kStatePlaying);
          SetStatus(::tolvik::GetStatusText(StatusText::kPlaying));
        }
        running_.store(true);
        thread_ = std::thread([this] { Feed(); });
        break;
    }
    return 1;
  }
  void Stop() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    running_.store(false);
  }
  bool AttemptRunning() override { return running_.load(); }
  int Control(int, int, int) override {
    camera_.controls.fetch_add(1);
    return 0;
  }
  int GetBitRate() override { return 64; }

 private:
  void Feed() {
    SystemPacket description;
    description.streamMode = 1;
    description.live = true;
    description.frameRate = 25;
    description.width = 160;
    description.height = 128;
    description.codec = camera_.codec.load();
    sink_.PushDescription(description);
    const auto& units = ClipUnits();
    uint32_t stamp = 0;
    size_t next = 0;
    while (!stop_.load()) {
      if (camera_.dropped.load()) {
        state.store(kStateConnectionLost);
        running_.store(false);
        return;
      }
      if (camera_.sending.load() && !units.empty()) {
        const auto& unit = units[next];
        next = (next + 1) % units.size();
        sink_.PushPacket(StreamPacket{unit.data(), static_cast<int32_t>(unit.size()), stamp});
        stamp += 40;
        if (state.load() != kStatePlaying) {
          state.store(kStatePlaying);
          SetStatus(::tolvik::GetStatusText(StatusText::kPlaying));
        }
      } else if (!camera_.sending.load()) {
        next = 0;  // the next frame after a pause is a key frame
      }
      SleepMs(10);
    }
  }

  StreamSink& sink_;
  FakeCamera& camera_;
  const Attempt attempt_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline PipelineMaker FakeMaker(FakeCamera& camera) {
  return [&camera](const StreamKey&, PictureConsumer& consumer) {
    const Attempt attempt = camera.Next();
    auto pipeline = std::make_unique<StreamPipeline>(
        consumer, [&camera, attempt](StreamSink& sink) {
          return std::make_unique<FakeSource>(sink, camera, attempt);
        });
    pipeline->Source().OpenUrl(u"");
    return pipeline;
  };
}

}  // namespace tolvik::testing
