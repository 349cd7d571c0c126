/*
 * Turns each decoded frame into a tile-sized RGB picture that other threads read, either as one
 * RGB565 buffer or as a shared RGB32 buffer. The play thread converts into a building buffer and
 * swaps it with the shown one under mutex_, so readers in Copy and Share get a complete picture,
 * then the listener hears of it. For RGB32 tiles, a crop set by SetCrop is applied on the next
 * frame, and a cropped frame's YUV planes are kept so Render and Copy can draw the picture again.
 * StartFrom seeds a tile from another tile's shown picture.
 */
#include "media/tile_picture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/kernel.h"

namespace tolvik {
namespace {

// A 32-bit tile is made in bands of this many rows: each band's RGB565 rows
// are widened while they are still in the cache.
constexpr int kBandRows = 16;

// out[i] = WidenRgb565(in[i]).
void WidenRow(const uint16_t* in, uint32_t* out, int count) {
  int i = 0;
#ifdef __SSE2__
  const __m128i low5 = _mm_set1_epi16(0x1F);
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (; i + 8 <= count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i r = _mm_srli_epi16(p, 11);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), low6);
    const __m128i b = _mm_and_si128(p, low5);
    // Each channel is widened to 8 bits by repeating its top bits below it: red 31 becomes 248 | 7
    // = 255, red 16 becomes 128 | 4 = 132, and green 63 becomes 252 | 3 = 255.
    const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);  // 16-bit: G B
    const __m128i ar = _mm_or_si128(alpha, r8);                  // 16-bit: A R
    // Interleaving the G B and A R halves makes each 32-bit pixel 0xAARRGGBB with alpha 0xFF; the
    // low half holds pixels i to i+3 and the high half i+4 to i+7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(gb, ar));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(gb, ar));
  }
#endif
  // The last count % 8 pixels, or all of them without SSE2, go through the scalar widening.
  for (; i < count; ++i) out[i] = WidenRgb565(in[i]);
}

// Drops the alpha byte and packs the red, green and blue bytes of a 0xAARRGGBB pixel back into
// RGB565.
uint16_t NarrowRgb32(uint32_t p) {
  return PackRgb565(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                    static_cast<uint8_t>(p));
}

}  // namespace

// Only an RGB565 tile allocates its two full-size buffers here. An RGB32 tile makes its shared
// buffers on the first frame through FreeBuffer32 and uses building_ only as scratch.
TilePicture::TilePicture(int width, int height, Listener listener, TileFit fit, TilePixels pixels)
    : width_(width),
      height_(height),
      fit_(fit),
      pixels_(pixels),
      listener_(std::move(listener)),
      buildingRect_{0, 0, width, height},
      pictureRect_{0, 0, width, height} {
  if (pixels_ == TilePixels::kRgb565) {
    building_.assign(static_cast<size_t>(width) * height, 0);
    picture_.assign(static_cast<size_t>(width) * height, 0);
  }
}

void TilePicture::OnFrame(const DecodedFrame& frame) {
  if (!frame.decoder.HasPicture() || width_ <= 0 || height_ <= 0) return;
  // The same conversion and scaler as the live view's window picture, built
  // for the tile's own size.
  const YuvPicture& source = frame.decoder.Picture();
  // With kKeepAspect, FitPicture chooses the picture's place inside the tile and leaves bands;
  // otherwise the picture is stretched over the whole tile.
  const PictureRect rect = fit_ == TileFit::kKeepAspect
                               ? FitPicture(source.width, source.height, width_, height_)
                               : PictureRect{0, 0, width_, height_};
  if (rect.width <= 0 || rect.height <= 0) return;
  if (pixels_ == TilePixels::kRgb32) {
    // Kept in a member because Publish32 reads it only after the conversion.
    arrivalUs_ = frame.arrivalUs;
    OnFrame32(source, &frame.decoder, rect, frame.timeStamp);
    return;
  }
  // The bands are blackened only when the picture's place in this buffer
  // moves (a new stream size); otherwise the picture covers what it covered.
  if (rect.left != buildingRect_.left || rect.top != buildingRect_.top ||
      rect.width != buildingRect_.width || rect.height != buildingRect_.height) {
    std::fill(building_.begin(), building_.end(), uint16_t{0});
    buildingRect_ = rect;
  }
  // out points at the picture's top-left inside the tile, and the row stride passed on is the tile
  // width, so the bands beside the picture are not written.
  uint16_t* out = building_.data() + static_cast<size_t>(rect.top) * width_ + rect.left;
  plan_.Prepare(source.width, source.height, rect.width, rect.height, false);
  // Planes the resampler can read are converted and scaled in one pass. Otherwise the decoder
  // first converts the whole picture to RGB565 in whole_ and that is scaled. If both fail, the
  // shown picture stays as it was.
  if (CanResampleYuv(source)) {
    ResampleYuvToRgb565(plan_, source, out, width_);
  } else if (frame.decoder.ConvertPicture(whole_)) {
    ResampleRgb565(plan_, whole_.Data(), whole_.Width(), out, width_);
  } else {
    return;
  }
  // The rects are swapped with the buffers, so after the swap buildingRect_ still describes
  // building_, which now holds the previous picture.
  std::swap(buildingRect_, pictureRect_);
  {
    // Only the swap and the state are under the mutex, so a reader sees either the old picture or
    // the new one, each complete.
    std::lock_guard<std::mutex> guard(mutex_);
    picture_.swap(building_);
    state_.hasPicture = true;
    state_.pictureMs = MonotonicMs();
    state_.timeStamp = frame.timeStamp;
    state_.arrivalUs = frame.arrivalUs;
    ++state_.pictures;
  }
  // Called outside the lock, with the source picture's size rather than the tile's.
  if (listener_) listener_(frame.timeStamp, source.width, source.height);
}

// use_count 1 means no reader holds the buffer. When readers hold both buffers, the older spare is
// released from here and left alive for its reader, and a new buffer is made: it is black and
// placed over the whole tile.
std::shared_ptr<TileRgb32>& TilePicture::FreeBuffer32() {
  // A reader lets its picture go once it takes the next one: of the two kept
  // here one is free but for a slow reader, whose picture is then left to it.
  if (building32_ && building32_.use_count() == 1) return building32_;
  if (spare32_ && spare32_.use_count() == 1) {
    std::swap(building32_, spare32_);
    return building32_;
  }
  spare32_ = std::move(building32_);
  building32_ = std::make_shared<TileRgb32>();
  building32_->pixels.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
  building32_->rect = {0, 0, width_, height_};
  return building32_;
}

void TilePicture::OnPicture32(const YuvPicture& picture, uint32_t timeStamp) {
  if (pixels_ != TilePixels::kRgb32 || !CanResampleYuv(picture) || width_ <= 0 || height_ <= 0)
    return;
  const PictureRect rect = fit_ == TileFit::kKeepAspect
                               ? FitPicture(picture.width, picture.height, width_, height_)
                               : PictureRect{0, 0, width_, height_};
  arrivalUs_ = 0;
  if (rect.width > 0 && rect.height > 0) OnFrame32(picture, nullptr, rect, timeStamp);
}

void TilePicture::OnFrame32(const YuvPicture& source, CVideoDecoder* decoder,
                            const PictureRect& rect, uint32_t timeStamp) {
  // A crop set by SetCrop takes over the conversion. OnCroppedFrame returns false when the crop is
  // whole or the planes cannot be resampled, and then the plain path below runs.
  if (OnCroppedFrame(source, rect, timeStamp)) return;
  TileRgb32& target = *FreeBuffer32();
  // Clears the crop and inset that a cropped picture left in this reused buffer, so readers see an
  // uncropped picture.
  target.crop = PictureCrop{};
  target.insetWidth = target.insetHeight = 0;
  // Bands are blackened only where this buffer's picture lay elsewhere.
  if (rect.left != target.rect.left || rect.top != target.rect.top ||
      rect.width != target.rect.width || rect.height != target.rect.height) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0xFF000000u);
    target.rect = rect;
  }
  uint32_t* out = target.pixels.data() + static_cast<size_t>(rect.top) * width_ + rect.left;
  plan_.Prepare(source.width, source.height, rect.width, rect.height, false);
  if (CanResampleYuv(source)) {
    // Here building_ holds only kBandRows rows of RGB565. For a rect 640 wide that is 10240
    // pixels. Each band is resampled into it and widened straight into the tile; carry_ goes with
    // every band call, and the flag is false only for the first band.
    building_.resize(static_cast<size_t>(rect.width) * kBandRows);
    for (int row = 0; row < rect.height; row += kBandRows) {
      // Example: a rect 360 high takes 22 bands of 16 rows and a last band of 360 - 352 = 8 rows.
      const int rows = std::min(kBandRows, rect.height - row);
      ResampleYuvToRgb565(plan_, source, building_.data(), rect.width, row, rows, row > 0,
                          &carry_);
      for (int k = 0; k < rows; ++k) {
        WidenRow(building_.data() + static_cast<size_t>(k) * rect.width,
                 out + static_cast<size_t>(row + k) * width_, rect.width);
      }
    }
  } else if (decoder && decoder->ConvertPicture(whole_)) {
    // The decoder's whole RGB565 picture is scaled at once and then widened row by row.
    building_.resize(static_cast<size_t>(rect.width) * rect.height);
    ResampleRgb565(plan_, whole_.Data(), whole_.Width(), building_.data(), rect.width);
    for (int k = 0; k < rect.height; ++k) {
      WidenRow(building_.data() + static_cast<size_t>(k) * rect.width,
               out + static_cast<size_t>(k) * width_, rect.width);
    }
  } else {
    return;
  }
  // An uncropped picture marks the kept copy invalid, so Render returns nullptr until a cropped
  // frame is kept again.
  Keep(nullptr);
  Publish32(timeStamp, source.width, source.height);
}

// The crop and inset sizes are copied under mutex_, so SetCrop can change them from another thread
// while this frame is converted.
bool TilePicture::OnCroppedFrame(const YuvPicture& source, const PictureRect& rect,
                                 uint32_t timeStamp) {
  PictureCrop crop;
  int insetWidth = 0, insetHeight = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    crop = crop_;
    insetWidth = insetWidth_;
    insetHeight = insetHeight_;
  }
  if (crop.Whole() || !CanResampleYuv(source)) return false;
  TileRgb32& target = *FreeBuffer32();
  if (rect.left != target.rect.left || rect.top != target.rect.top ||
      rect.width != target.rect.width || rect.height != target.rect.height) {
    std::fill(target.pixels.begin(), target.pixels.end(), 0xFF000000u);
    target.rect = rect;
  }
  // The cropped part fills the picture's place in the tile. The whole, uncropped picture is also
  // drawn into an inset of the size SetCrop gave, with negative sizes taken as 0.
  ConvertCropRgb32(source, crop, target.pixels.data() + static_cast<size_t>(rect.top) * width_ +
                                     rect.left,
                   width_, rect.width, rect.height);
  target.crop = crop;
  target.insetWidth = std::max(0, insetWidth);
  target.insetHeight = std::max(0, insetHeight);
  target.inset.resize(static_cast<size_t>(target.insetWidth) * target.insetHeight);
  ConvertCropRgb32(source, PictureCrop{}, target.inset.data(), target.insetWidth,
                   target.insetWidth, target.insetHeight);
  // The YUV planes are copied so that Render and Copy can draw this picture again later.
  Keep(&source);
  Publish32(timeStamp, source.width, source.height);
  return true;
}

// The newly drawn buffer becomes the shown one, and the previously shown one becomes building32_,
// which FreeBuffer32 reuses once no reader holds it.
void TilePicture::Publish32(uint32_t timeStamp, int sourceWidth, int sourceHeight) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    picture32_.swap(building32_);
    state_.hasPicture = true;
    state_.pictureMs = MonotonicMs();
    state_.timeStamp = timeStamp;
    state_.arrivalUs = arrivalUs_;
    ++state_.pictures;
  }
  if (listener_) listener_(timeStamp, sourceWidth, sourceHeight);
}

void TilePicture::Keep(const YuvPicture* picture) {
  // If Render or Copy holds the kept picture, this frame is not copied rather than stalling the
  // play thread, and kept_ stays as it was.
  std::unique_lock<std::mutex> lock(keptMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (!picture) {
    kept_.valid = false;
    return;
  }
  const int width = picture->width, height = picture->height;
  const size_t luma = static_cast<size_t>(width) * height;
  // The planes are packed with no padding. For 352x288 that is 101376 luma bytes and 25344 for
  // each chroma plane, 152064 in all.
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  kept_.planes.resize(luma + 2 * chroma);
  uint8_t* y = kept_.planes.data();
  uint8_t* u = y + luma;
  uint8_t* v = u + chroma;
  for (int row = 0; row < height; ++row) {
    std::memcpy(y + static_cast<size_t>(row) * width,
                picture->y + static_cast<ptrdiff_t>(row) * picture->yStride, width);
  }
  for (int row = 0; row < height / 2; ++row) {
    std::memcpy(u + static_cast<size_t>(row) * (width / 2),
                picture->u + static_cast<ptrdiff_t>(row) * picture->uvStride, width / 2);
    std::memcpy(v + static_cast<size_t>(row) * (width / 2),
                picture->v + static_cast<ptrdiff_t>(row) * picture->uvStride, width / 2);
  }
  kept_.picture = YuvPicture{y, u, v, width, width / 2, width, height};
  kept_.valid = true;
}

// Uses the same fit and conversion as an uncropped RGB565 frame, but with a local ScalePlan so the
// play thread's plan_ is left alone.
void TilePicture::MakeWhole565(const YuvPicture& picture, std::vector<uint16_t>* out) const {
  out->assign(static_cast<size_t>(width_) * height_, 0);
  const PictureRect rect = fit_ == TileFit::kKeepAspect
                               ? FitPicture(picture.width, picture.height, width_, height_)
                               : PictureRect{0, 0, width_, height_};
  if (rect.width <= 0 || rect.height <= 0) return;
  // The same plan and conversion as an uncropped picture's: the same pixels.
  ScalePlan plan;
  plan.Prepare(picture.width, picture.height, rect.width, rect.height, false);
  ResampleYuvToRgb565(plan, picture, out->data() + static_cast<size_t>(rect.top) * width_ + rect.left,
                      width_);
}

// Read by OnCroppedFrame, so a new crop shows from the next frame on.
void TilePicture::SetCrop(const PictureCrop& crop, int insetWidth, int insetHeight) {
  std::lock_guard<std::mutex> guard(mutex_);
  crop_ = crop;
  insetWidth_ = insetWidth;
  insetHeight_ = insetHeight;
}

// Draws a new buffer from the kept YUV copy while holding keptMutex_, which makes Keep skip its
// copies in the meantime. Returns nullptr when nothing is kept or the tile has no area.
std::shared_ptr<const TileRgb32> TilePicture::Render(const PictureCrop& crop, int insetWidth,
                                                     int insetHeight) const {
  std::lock_guard<std::mutex> lock(keptMutex_);
  if (!kept_.valid || width_ <= 0 || height_ <= 0) return nullptr;
  const YuvPicture& source = kept_.picture;
  auto made = std::make_shared<TileRgb32>();
  made->crop = crop;
  if (crop.Whole()) {
    std::vector<uint16_t> whole;
    MakeWhole565(source, &whole);
    made->pixels.resize(whole.size());
    WidenRow(whole.data(), made->pixels.data(), static_cast<int>(whole.size()));
    // Its place is not kept: the next picture blackens its bands.
    made->rect = {-1, -1, 0, 0};
    return made;
  }
  made->rect = fit_ == TileFit::kKeepAspect
                   ? FitPicture(source.width, source.height, width_, height_)
                   : PictureRect{0, 0, width_, height_};
  // Unlike the whole case, the crop's buffer keeps its fitted place, with black bands around it.
  made->pixels.assign(static_cast<size_t>(width_) * height_, 0xFF000000u);
  const PictureRect& rect = made->rect;
  ConvertCropRgb32(source, crop, made->pixels.data() + static_cast<size_t>(rect.top) * width_ + rect.left,
                   width_, rect.width, rect.height);
  made->insetWidth = std::max(0, insetWidth);
  made->insetHeight = std::max(0, insetHeight);
  made->inset.resize(static_cast<size_t>(made->insetWidth) * made->insetHeight);
  ConvertCropRgb32(source, PictureCrop{}, made->inset.data(), made->insetWidth, made->insetWidth,
                   made->insetHeight);
  return made;
}

TilePicture::State TilePicture::Copy(std::vector<uint16_t>* out) const {
  // In the cropped case mutex_ is released before keptMutex_ is taken, so this path never holds
  // both locks at once. The state returned is the one read under mutex_.
  std::unique_lock<std::mutex> guard(mutex_);
  if (out && state_.hasPicture && picture32_ && !picture32_->crop.Whole()) {
    // A cropped picture: the whole one made again from the kept picture.
    const State state = state_;
    guard.unlock();
    std::lock_guard<std::mutex> lock(keptMutex_);
    if (kept_.valid) {
      MakeWhole565(kept_.picture, out);
    } else {
      out->clear();
    }
    return state;
  }
  if (out && state_.hasPicture) {
    // An RGB565 tile copies its buffer, and an RGB32 tile narrows each pixel back to RGB565.
    if (pixels_ == TilePixels::kRgb565) {
      *out = picture_;
    } else if (picture32_) {
      out->resize(picture32_->pixels.size());
      std::transform(picture32_->pixels.begin(), picture32_->pixels.end(), out->begin(),
                     NarrowRgb32);
    }
  }
  return state_;
}

// Hands out the shown buffer itself. While the caller holds it, FreeBuffer32 does not draw into
// it.
TilePicture::State TilePicture::Share(std::shared_ptr<const TileRgb32>* out) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (out) *out = state_.hasPicture ? picture32_ : nullptr;
  return state_;
}

// The other tile's shown picture is stretched from that tile's full size to this one's, whatever
// the fit. Its state, stamp and picture count included, is taken over. This tile's mutex_ is taken
// only after the other tile's Copy has returned.
void TilePicture::StartFrom(const TilePicture& other) {
  std::vector<uint16_t> shown;
  const State state = other.Copy(&shown);
  if (!state.hasPicture || width_ <= 0 || height_ <= 0) return;
  std::vector<uint16_t> scaled(static_cast<size_t>(width_) * height_, 0);
  ScalePlan plan;
  plan.Prepare(other.width_, other.height_, width_, height_, false);
  ResampleRgb565(plan, shown.data(), other.width_, scaled.data(), width_);
  std::shared_ptr<TileRgb32> wide;
  if (pixels_ == TilePixels::kRgb32) {
    wide = std::make_shared<TileRgb32>();
    wide->pixels.resize(scaled.size());
    WidenRow(scaled.data(), wide->pixels.data(), static_cast<int>(scaled.size()));
    // Its bands are not known: the next picture blackens them.
    wide->rect = {-1, -1, 0, 0};
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (wide) {
    picture32_ = std::move(wide);
  } else {
    picture_.swap(scaled);
  }
  state_ = state;
}

}  // namespace tolvik
