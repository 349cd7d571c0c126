// A consumer that keeps the newest picture of one stream scaled straight into
// a fixed size (a wall tile), with the time it arrived and its time stamp. The
// picture fills the tile, or keeps the stream's aspect ratio: the largest
// rectangle of that ratio, centred, with black bands around it. The play
// thread writes; any thread copies the picture out (RGB565) or, for a tile
// kept in a desktop window's 32-bit pixels, shares it without a copy. The
// producer never waits for a reader beyond one copy of the tile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/picture_consumer.h"
#include "media/fused_picture.h"
#include "media/presentation_geometry.h"
#include "media/rgb565_scaler.h"
#include "platform/image.h"

namespace tolvik {

enum class TileFit {
  kStretch,     // the picture is scaled to the whole tile
  kKeepAspect,  // the picture keeps its aspect ratio, centred (FitPicture)
};

// The pixels a tile keeps: RGB565 (the skinned window, snapshots), or a
// desktop window's opaque 32-bit pixels 0xFFRRGGBB, each WidenRgb565 of the
// RGB565 pixel (so that narrowing gives the RGB565 picture back exactly).
enum class TilePixels { kRgb565, kRgb32 };

// One 32-bit tile picture: Width() x Height() pixels, the picture at `rect`
// and black around it.
struct TileRgb32 {
  std::vector<uint32_t> pixels;
  PictureRect rect;
};

class TilePicture : public PictureConsumer {
 public:
  // Told on the play thread after each new picture, with its time stamp and
  // the decoded picture's size.
  using Listener = std::function<void(uint32_t timeStamp, int width, int height)>;

  TilePicture(int width, int height, Listener listener = {}, TileFit fit = TileFit::kStretch,
              TilePixels pixels = TilePixels::kRgb565);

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
  // there is one (a 32-bit tile's narrowed to RGB565).
  State Copy(std::vector<uint16_t>* out) const;
  // A 32-bit tile's state, and its newest picture shared into `out` (null
  // before the first or for an RGB565 tile). The play thread never writes
  // into a picture a reader still holds.
  State Share(std::shared_ptr<const TileRgb32>* out) const;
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
  const TilePixels pixels_;
  Listener listener_;
  // Play thread only.
  ScalePlan plan_;
  Rgb565Image whole_;
  std::vector<uint16_t> building_;  // (a 32-bit tile: a scratch band)
  ResampleCarry carry_;
  // A 32-bit tile's buffer being written, and a spare; either is written only
  // while no reader shares it.
  std::shared_ptr<TileRgb32> building32_;
  std::shared_ptr<TileRgb32> spare32_;
  // Where the picture lies in building_ and in picture_ (around it: black).
  PictureRect buildingRect_;
  PictureRect pictureRect_;
  // Guarded.
  mutable std::mutex mutex_;
  std::vector<uint16_t> picture_;
  std::shared_ptr<TileRgb32> picture32_;
  State state_;

  void OnFrame32(const DecodedFrame& frame, const PictureRect& rect);
  // A 32-bit buffer no reader holds, for the next picture.
  std::shared_ptr<TileRgb32>& FreeBuffer32();
};

}  // namespace tolvik
