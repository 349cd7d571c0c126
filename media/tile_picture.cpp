#include "media/tile_picture.h"

#include <algorithm>
#include <utility>

#include "media/fused_picture.h"
#include "platform/kernel.h"

namespace tolvik {

TilePicture::TilePicture(int width, int height, Listener listener, TileFit fit)
    : width_(width),
      height_(height),
      fit_(fit),
      listener_(std::move(listener)),
      building_(static_cast<size_t>(width) * height, 0),
      buildingRect_{0, 0, width, height},
      pictureRect_{0, 0, width, height},
      picture_(static_cast<size_t>(width) * height, 0) {}

void TilePicture::OnFrame(const DecodedFrame& frame) {
  if (!frame.decoder.HasPicture() || width_ <= 0 || height_ <= 0) return;
  // The same conversion and scaler as the live view's window picture, built
  // for the tile's own size.
  const YuvPicture& source = frame.decoder.Picture();
  const PictureRect rect = fit_ == TileFit::kKeepAspect
                               ? FitPicture(source.width, source.height, width_, height_)
                               : PictureRect{0, 0, width_, height_};
  if (rect.width <= 0 || rect.height <= 0) return;
  // The bands are blackened only when the picture's place in this buffer
  // moves (a new stream size); otherwise the picture covers what it covered.
  if (rect.left != buildingRect_.left || rect.top != buildingRect_.top ||
      rect.width != buildingRect_.width || rect.height != buildingRect_.height) {
    std::fill(building_.begin(), building_.end(), uint16_t{0});
    buildingRect_ = rect;
  }
  uint16_t* out = building_.data() + static_cast<size_t>(rect.top) * width_ + rect.left;
  plan_.Prepare(source.width, source.height, rect.width, rect.height, false);
  if (CanResampleYuv(source)) {
    ResampleYuvToRgb565(plan_, source, out, width_);
  } else if (frame.decoder.ConvertPicture(whole_)) {
    ResampleRgb565(plan_, whole_.Data(), whole_.Width(), out, width_);
  } else {
    return;
  }
  std::swap(buildingRect_, pictureRect_);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    picture_.swap(building_);
    state_.hasPicture = true;
    state_.pictureMs = MonotonicMs();
    state_.timeStamp = frame.timeStamp;
    ++state_.pictures;
  }
  if (listener_) listener_(frame.timeStamp, source.width, source.height);
}

TilePicture::State TilePicture::Copy(std::vector<uint16_t>* out) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (out && state_.hasPicture) *out = picture_;
  return state_;
}

void TilePicture::StartFrom(const TilePicture& other) {
  std::vector<uint16_t> shown;
  const State state = other.Copy(&shown);
  if (!state.hasPicture || width_ <= 0 || height_ <= 0) return;
  std::vector<uint16_t> scaled(static_cast<size_t>(width_) * height_, 0);
  ScalePlan plan;
  plan.Prepare(other.width_, other.height_, width_, height_, false);
  ResampleRgb565(plan, shown.data(), other.width_, scaled.data(), width_);
  std::lock_guard<std::mutex> guard(mutex_);
  picture_.swap(scaled);
  state_ = state;
}

}  // namespace tolvik
