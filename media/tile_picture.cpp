#include "media/tile_picture.h"

#include "media/fused_picture.h"
#include "platform/kernel.h"

namespace tolvik {

TilePicture::TilePicture(int width, int height, Listener listener)
    : width_(width),
      height_(height),
      listener_(std::move(listener)),
      building_(static_cast<size_t>(width) * height, 0),
      picture_(static_cast<size_t>(width) * height, 0) {}

void TilePicture::OnFrame(const DecodedFrame& frame) {
  if (!frame.decoder.HasPicture() || width_ <= 0 || height_ <= 0) return;
  // The same conversion and scaler as the live view's window picture, built
  // for the tile's own size.
  const YuvPicture& source = frame.decoder.Picture();
  plan_.Prepare(source.width, source.height, width_, height_, false);
  if (CanResampleYuv(source)) {
    ResampleYuvToRgb565(plan_, source, building_.data());
  } else if (frame.decoder.ConvertPicture(whole_)) {
    ResampleRgb565(plan_, whole_.Data(), whole_.Width(), building_.data());
  } else {
    return;
  }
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

}  // namespace tolvik
