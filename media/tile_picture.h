// A consumer that keeps the newest picture of one stream scaled straight into
// a fixed size (a wall tile), with the time it arrived and its time stamp. The
// picture fills the tile, or keeps the stream's aspect ratio: the largest
// rectangle of that ratio, centred, with black bands around it. The play
// thread writes; any thread copies the picture out. The producer never waits
// for a reader beyond one copy of the tile.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "media/picture_consumer.h"
#include "media/presentation_geometry.h"
#include "media/rgb565_scaler.h"
#include "platform/image.h"

namespace tolvik {

enum class TileFit {
  kStretch,     // the picture is scaled to the whole tile
  kKeepAspect,  // the picture keeps its aspect ratio, centred (FitPicture)
};

class TilePicture : public PictureConsumer {
 public:
  // Told on the play thread after each new picture, with its time stamp and
  // the decoded picture's size.
  using Listener = std::function<void(uint32_t timeStamp, int width, int height)>;

  TilePicture(int width, int height, Listener listener = {}, TileFit fit = TileFit::kStretch);

  // PictureConsumer.
  void OnFrame(const DecodedFrame& frame) override;
  // Tiles decode side by side, one stream each: one thread per decoder.
  int DecoderThreads() const override { return 1; }

  struct State {
    bool hasPicture = false;
    int64_t pictureMs = 0;   // MonotonicMs() of the newest picture
    uint32_t timeStamp = 0;  // its device time stamp
    uint64_t pictures = 0;   // pictures so far
  };
  // The current state, and the picture (Width() x Height()) into `out` when
  // there is one.
  State Copy(std::vector<uint16_t>* out) const;
  // Starts from what `other` shows (another tile picture of the same stream,
  // at another size): its state, and its picture scaled to this size. Call
  // it before this picture is attached to a stream.
  void StartFrom(const TilePicture& other);
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  const int width_;
  const int height_;
  const TileFit fit_;
  Listener listener_;
  // Play thread only.
  ScalePlan plan_;
  Rgb565Image whole_;
  std::vector<uint16_t> building_;
  // Where the picture lies in building_ and in picture_ (around it: black).
  PictureRect buildingRect_;
  PictureRect pictureRect_;
  // Guarded.
  mutable std::mutex mutex_;
  std::vector<uint16_t> picture_;
  State state_;
};

}  // namespace tolvik
