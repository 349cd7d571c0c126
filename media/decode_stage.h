// The picture side of one stream: decodes each paced frame with the stream's
// own decoder and hands the result, with the frame's time stamp, the stream
// description and the picture size, to one consumer. A frame decoded only to
// catch up (a live backlog) is not handed on, nor is a damaged picture (see
// PictureDamage) unless the consumer shows damaged pictures: it goes to the
// consumer's OnHeldBack instead.
//
// Use: a StreamPipeline owns one and gives it to its play thread; a test or a
// benchmark can drive one directly with PresentFrame. Everything but the size
// getters runs on the play thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/picture_consumer.h"
#include "media/picture_damage.h"
#include "media/presenting_view.h"
#include "media/video_decoder.h"
#include "protocol/stream_types.h"

namespace tolvik {

class DecodeStage : public PresentingView {
 public:
  // consumer: must outlive the stage.
  explicit DecodeStage(PictureConsumer& consumer) : consumer_(consumer) {}

  // PresentingView.
  void StartStream(const SystemPacket& stream) override;
  void PresentFrame(const FrameUnit& frame) override;
  void CatchUpFrame(const FrameUnit& frame) override;
  // The same for bytes outside a frame buffer (the decoder copies them).
  void PresentFrame(const uint8_t* data, int length, uint32_t timeStamp) {
    PresentFrame(FrameUnit{data, length, timeStamp, nullptr});
  }
  void CatchUpFrame(const uint8_t* data, int length, uint32_t timeStamp) {
    CatchUpFrame(FrameUnit{data, length, timeStamp, nullptr});
  }

  // The picture size: the decoded one, else the one the description
  // announced; 0 x 0 before a stream starts. Any thread.
  int PictureWidth() const { return width_.load(); }
  int PictureHeight() const { return height_.load(); }

  CVideoDecoder& Decoder() { return decoder_; }
  // Damaged pictures not handed on since the stage was made. Any thread.
  uint64_t HeldBackPictures() const { return heldBack_.load(std::memory_order_relaxed); }
  // Unit bytes the decoder copied (frames that came without a padded buffer).
  uint64_t CopiedUnitBytes() const { return decoder_.CopiedBytes(); }

 private:
  void SetGeometry(int width, int height);
  // The time stamp of the frame whose picture the decoder holds: with
  // B-frames an earlier frame than the one just decoded.
  uint32_t PictureStamp() const;
  void RememberStamp(uint32_t timeStamp, int64_t arrivalUs, bool damaged);
  // The arrival of that frame's last byte (0: not known).
  int64_t PictureArrival() const;
  // Decodes one unit, following its damage; whether its picture is damaged.
  bool Decode(const FrameUnit& frame, bool decodeOnly);

  PictureConsumer& consumer_;
  CVideoDecoder decoder_;
  SystemPacket stream_;
  uint32_t seenGeometryChanges_ = 0;
  static constexpr uint64_t kRecentStamps = 32;  // above the deepest reorder H.264 allows
  uint32_t recentStamps_[kRecentStamps] = {};
  int64_t recentArrivals_[kRecentStamps] = {};
  bool recentDamage_[kRecentStamps] = {};
  PictureDamage damage_;
  std::atomic<uint64_t> heldBack_{0};
  uint64_t decoded_ = 0;
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

}  // namespace tolvik
