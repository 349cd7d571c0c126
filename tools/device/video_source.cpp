/*
 * Implements the video sources and the H.264 picture size probe. PatternSource draws the composed
 * page on each call, adds noise when asked, encodes the picture and hands out the oldest queued
 * unit; when loop_frames is set it records units from the first key frame on and, once enough are
 * kept, drops the encoder and replays the recording endlessly. FileSource cycles through a shared,
 * read-only list of units. ProbePictureSize decodes one key unit with libavcodec to learn its
 * size.
 */
#include "tools/device/video_source.h"

#include <chrono>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tolvik::device {

namespace {

// Local time of day in milliseconds: hours, minutes and seconds from localtime_r, milliseconds
// from the epoch count modulo 1000.
int64_t LocalMsOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000LL + ms;
}

class PatternSource final : public VideoSource {
 public:
  PatternSource(const PatternContent& content, const EncoderSettings& settings,
                std::unique_ptr<H264Encoder> encoder)
      : composer_(content.page, content.cameras, settings.width, settings.height),
        noise_(content.noise),
        loop_frames_(content.loop_frames),
        image_(settings.width, settings.height),
        encoder_(std::move(encoder)) {}

  bool Next(AccessUnit* unit, std::string* error) override {
    *unit = AccessUnit{};
    if (replaying_) {
      // Wraps to the start of the recording, which begins with a key frame.
      if (replay_next_ >= recorded_.size()) replay_next_ = 0;
      *unit = recorded_[replay_next_++];
      return true;
    }
    // frame_ counts drawn pictures, not units handed out.
    composer_.Draw(&image_, frame_, LocalMsOfDay());
    if (noise_ > 0) AddNoise(&image_, noise_, &random_);
    ++frame_;
    // The encoder may add zero or more units to pending_; when it adds none yet (held-back
    // pictures), *unit stays empty.
    if (!encoder_->Encode(image_, force_key_, &pending_, error)) return false;
    force_key_ = false;
    if (!pending_.empty()) {
      *unit = std::move(pending_.front());
      pending_.erase(pending_.begin());
    }
    // Record may replace *unit with the recording's first unit.
    if (loop_frames_ > 0) Record(unit);
    return true;
  }

  void ForceKeyFrame() override {
    force_key_ = true;
    // While replaying there is no encoder, so restarting the recording is how the next unit
    // becomes a key frame; while live, force_key_ reaches the next Encode.
    replay_next_ = 0;  // the recording starts with a key frame
  }

 private:
  PageComposer composer_;
  // Keeps the units from the first key frame on; at the first key frame
  // after loop_frames_ of them, replays them from then on (this key frame's
  // unit is the first of the recording instead).
  void Record(AccessUnit* unit) {
    // Units before the first key frame are not kept, so the recording starts decodable.
    if (recorded_.empty() && !unit->key) return;
    // Tested only on key units, so the loop ends on a whole key frame interval: interval 5 and
    // loop_frames 7 give 10 recorded units.
    if (unit->key && recorded_.size() >= static_cast<size_t>(loop_frames_)) {
      replaying_ = true;
      // The encoder is released for good; replaying_ is never cleared afterwards.
      encoder_.reset();
      pending_.clear();
      *unit = recorded_[0];
      // Unit 0 goes out now, so replay continues at 1.
      replay_next_ = 1;
      return;
    }
    recorded_.push_back(*unit);
  }

  int noise_;
  int loop_frames_;
  std::vector<AccessUnit> recorded_;
  bool replaying_ = false;
  size_t replay_next_ = 0;
  // A nonzero seed, as AddNoise requires.
  uint32_t random_ = 0x9E3779B9u;
  int64_t frame_ = 0;
  bool force_key_ = false;
  YuvImage image_;
  std::unique_ptr<H264Encoder> encoder_;
  std::vector<AccessUnit> pending_;
};

class FileSource final : public VideoSource {
 public:
  explicit FileSource(std::shared_ptr<const std::vector<AccessUnit>> units)
      : units_(std::move(units)) {}

  bool Next(AccessUnit* unit, std::string* error) override {
    // An empty list is an error, since there is nothing to cycle through.
    if (units_->empty()) {
      *error = "no access units";
      return false;
    }
    if (next_ >= units_->size()) next_ = 0;
    *unit = (*units_)[next_++];
    return true;
  }

  // Does nothing: the file's units are fixed.
  void ForceKeyFrame() override {}

 private:
  std::shared_ptr<const std::vector<AccessUnit>> units_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<VideoSource> MakePatternSource(const PatternContent& content,
                                               const EncoderSettings& settings,
                                               std::string* error) {
  auto encoder = H264Encoder::Open(settings, error);
  if (!encoder) return nullptr;
  return std::make_unique<PatternSource>(content, settings, std::move(encoder));
}

std::unique_ptr<VideoSource> MakeFileSource(std::shared_ptr<const std::vector<AccessUnit>> units) {
  return std::make_unique<FileSource>(std::move(units));
}

bool ProbePictureSize(const AccessUnit& key, int* width, int* height, std::string* error) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) {
    *error = "libavcodec has no H.264 decoder";
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = false;
  if (c && packet && frame && avcodec_open2(c, codec, nullptr) == 0 &&
      av_new_packet(packet, static_cast<int>(key.data.size())) == 0) {
    std::copy(key.data.begin(), key.data.end(), packet->data);
    if (avcodec_send_packet(c, packet) == 0) {
      // Flushing after the single packet makes the decoder release the picture it might otherwise
      // hold back.
      avcodec_send_packet(c, nullptr);
      if (avcodec_receive_frame(c, frame) == 0) {
        *width = frame->width;
        *height = frame->height;
        ok = true;
      }
    }
  }
  // Every failure, allocation included, reports the same message.
  if (!ok) *error = "the first key frame does not decode";
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  return ok;
}

}  // namespace tolvik::device
