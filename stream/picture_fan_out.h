// Hands every decoded frame of one stream to any number of picture consumers
// (a live view, wall tiles, a snapshot taker, later a recorder). Consumers
// come and go while the stream plays; one that comes late is told the
// picture geometry at once and gets the next frame.
//
// Threads: OnFrame and OnPictureGeometry run on the stream's play thread;
// Attach and Detach on any thread. Detach returns only when the consumer is no
// longer being called, so the consumer may be destroyed right after it.
// Detach must not be called from inside a consumer's OnFrame.
//
// It also counts the frames that brought a new picture and keeps when the
// newest came, so its owner can tell a stream that went silent, and counts
// the damaged pictures held back (see DecodeStage).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/picture_consumer.h"

namespace tolvik {

class PictureFanOut final : public PictureConsumer {
 public:
  // decoderThreads: what the stream's decoder uses (0: the library's choice,
  // 1 where many streams decode side by side).
  explicit PictureFanOut(int decoderThreads = 0) : decoderThreads_(decoderThreads) {}

  void Attach(PictureConsumer* consumer);
  void Detach(PictureConsumer* consumer);
  int Consumers() const;

  // Frames that brought a new picture, and the MonotonicMs() of the newest
  // (0: none yet). Any thread.
  uint64_t Pictures() const { return pictures_.load(std::memory_order_acquire); }
  int64_t LastPictureMs() const { return lastPictureMs_.load(std::memory_order_relaxed); }
  // Damaged pictures held back, and whether the newest picture was one (the
  // consumers then still show the last intact picture). Any thread.
  uint64_t HeldBackPictures() const { return heldBack_.load(std::memory_order_relaxed); }
  // The MonotonicMs() of the newest held-back picture (0: none yet).
  int64_t LastHeldBackMs() const { return lastHeldMs_.load(std::memory_order_relaxed); }
  bool Recovering() const { return recovering_.load(std::memory_order_relaxed); }
  // Draw damaged pictures as they come instead of holding them back (off by
  // default). Any thread; from the next frame on.
  void SetShowDamaged(bool show) { showDamaged_.store(show, std::memory_order_relaxed); }
  // The codec of the newest frame's stream (-1 before the first: a
  // VideoCodec value otherwise). Any thread.
  int Codec() const { return codec_.load(std::memory_order_relaxed); }
  // The last picture size told (0 x 0 before the first); kept between attempts.
  int PictureWidth() const;
  int PictureHeight() const;

  // PictureConsumer.
  void OnPictureGeometry(int width, int height) override;
  void OnFrame(const DecodedFrame& frame) override;
  void OnHeldBack(const DecodedFrame& frame) override;
  bool ShowsDamaged() const override { return showDamaged_.load(std::memory_order_relaxed); }
  void OnStreamDescriptionChanged() override;
  int DecoderThreads() const override { return decoderThreads_; }

 private:
  const int decoderThreads_;
  mutable std::mutex mutex_;  // held while consumers are called
  std::vector<PictureConsumer*> consumers_;
  int width_ = 0;
  int height_ = 0;
  std::atomic<uint64_t> pictures_{0};
  std::atomic<int64_t> lastPictureMs_{0};
  std::atomic<int> codec_{-1};
  std::atomic<uint64_t> heldBack_{0};
  std::atomic<int64_t> lastHeldMs_{0};
  std::atomic<bool> recovering_{false};
  std::atomic<bool> showDamaged_{false};
};

}  // namespace tolvik
