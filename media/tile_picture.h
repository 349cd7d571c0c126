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

#include "media/cropped_picture.h"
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

// One 32-bit tile picture: Width() x Height() pixels, the picture's part
// `crop` at `rect` and black around it. A cropped picture carries the whole
// picture at the inset's size too (insetWidth x insetHeight).
struct TileRgb32 {
  std::vector<uint32_t> pixels;
  PictureRect rect;
  PictureCrop crop;
  std::vector<uint32_t> inset;
  int insetWidth = 0;
  int insetHeight = 0;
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
  // A 32-bit tile's picture made from even-sized 4:2:0 planes as OnFrame
  // makes it from a decoder's (benchmarks); nothing for other tiles.
  void OnPicture32(const YuvPicture& picture, uint32_t timeStamp);

  struct State {
    bool hasPicture = false;
    int64_t pictureMs = 0;   // MonotonicMs() of the newest picture
    uint32_t timeStamp = 0;  // its device time stamp
    uint64_t pictures = 0;   // pictures so far
    int64_t arrivalUs = 0;   // MonotonicUs() of its frame's last byte (0: not known)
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
  // A 32-bit tile's next pictures show only `crop` of the picture, scaled to
  // the picture's place in the tile (one pass from the decoded picture, see
  // ConvertCropRgb32), with the whole picture at insetWidth x insetHeight
  // beside it; the whole crop is the whole picture as before. Any thread.
  // Copy still gives the whole picture.
  void SetCrop(const PictureCrop& crop, int insetWidth, int insetHeight);
  // The newest cropped picture made again for another crop (the whole one
  // included), for a crop changed between pictures; null when the newest
  // picture was not cropped. Any thread.
  std::shared_ptr<const TileRgb32> Render(const PictureCrop& crop, int insetWidth,
                                          int insetHeight) const;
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
  PictureCrop crop_;
  int insetWidth_ = 0;
  int insetHeight_ = 0;
  // While cropped: the newest decoded picture kept (packed 4:2:0), for
  // snapshots (the whole picture) and Render. Readers hold keptMutex_ while
  // they read it; the play thread only tries the lock and, when a reader
  // holds it, leaves the kept picture as it is (it never waits).
  struct KeptYuv {
    std::vector<uint8_t> planes;
    YuvPicture picture;
    bool valid = false;
  };
  mutable std::mutex keptMutex_;
  KeptYuv kept_;

  // The whole picture at this tile's size (RGB565, black around it).
  void MakeWhole565(const YuvPicture& picture, std::vector<uint16_t>* out) const;
  // Keeps a copy of `picture`, or (null) forgets the kept one, unless a
  // reader holds it (play thread).
  void Keep(const YuvPicture* picture);
  // The arrival of the picture being made (play thread).
  int64_t arrivalUs_ = 0;
  bool OnCroppedFrame(const YuvPicture& source, const PictureRect& rect, uint32_t timeStamp);
  // `decoder` converts pictures the fused path cannot (null: none).
  void OnFrame32(const YuvPicture& source, CVideoDecoder* decoder, const PictureRect& rect,
                 uint32_t timeStamp);
  // Hands the 32-bit picture just made to the tile and tells the listener
  // (play thread).
  void Publish32(uint32_t timeStamp, int sourceWidth, int sourceHeight);
  // A 32-bit buffer no reader holds, for the next picture.
  std::shared_ptr<TileRgb32>& FreeBuffer32();
};

}  // namespace tolvik
