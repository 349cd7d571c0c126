/*
 * Finds the frame buffer device, opens a frame buffer sized to the screen and copies full-screen
 * RGB565 pictures into it. Every method here except the constructor and FrameBufferDevicePath
 * holds lock_, so calls from different threads run one at a time.
 */
#include "media/display_surface.h"

#include <cstring>

#include "platform/text_converter.h"
#include "shell/diagnostic_log.h"
#include "shell/settings.h"

namespace tolvik {

std::string FrameBufferDevicePath() {
  std::u16string path;
  // A setting that is missing or empty falls back to the default device.
  if (ReadSettingString(kFrameBufferSetting, path) && !path.empty()) return WideToUtf8(path);
  return kDefaultFrameBufferDevice;
}

DisplaySurface::DisplaySurface(ScreenMetrics& screen)
    : screenWidth_(screen.GetScreenSize().width), screenHeight_(screen.GetScreenSize().height) {}

DisplaySurface::~DisplaySurface() {
  ScopedLock guard(lock_);
  frameBuffer_.reset();
}

int DisplaySurface::Open(MessageTarget* window, const std::string& devicePath) {
  ScopedLock guard(lock_);
  window_ = window;
  std::string reason;
  // The result replaces any earlier frame buffer, so a failed Open leaves none and Draw then
  // returns 0.
  frameBuffer_ = FrameBuffer::Open(devicePath, screenWidth_, screenHeight_, &reason);
  if (!frameBuffer_) {
    DebugTrace("no frame buffer at %s: %s", devicePath.c_str(), reason.c_str());
    return 0;
  }
  bitsPerPixel_ = 16;
  return 1;
}

void DisplaySurface::SetSourceSize(int width, int height) {
  ScopedLock guard(lock_);
  sourceWidth_ = width;
  sourceHeight_ = height;
}

int DisplaySurface::SetFullScreen(bool fullScreen) {
  ScopedLock guard(lock_);
  fullScreen_ = fullScreen;
  // fullScreen_ is stored even when 0 is returned.
  return sourceWidth_ == 0 || sourceHeight_ == 0 ? 0 : 1;
}

int DisplaySurface::Draw(const uint16_t* picture) {
  ScopedLock guard(lock_);
  if (!frameBuffer_) return 0;
  if (fullScreen_ && picture) {
    // The picture is packed at two bytes per pixel and must hold screenWidth_ x screenHeight_
    // pixels; each row lands at the frame buffer's stride. For example, a 320-wide screen copies
    // 640 bytes per row.
    const size_t rowBytes = static_cast<size_t>(screenWidth_) * 2;
    uint8_t* out = frameBuffer_->Address();
    const auto* in = reinterpret_cast<const uint8_t*>(picture);
    for (int row = 0; row < screenHeight_; ++row) {
      std::memcpy(out + static_cast<size_t>(row) * frameBuffer_->Stride(), in + row * rowBytes,
                  rowBytes);
    }
  }
  return 1;
}

bool DisplaySurface::HasFrameBuffer() {
  ScopedLock guard(lock_);
  return frameBuffer_ != nullptr;
}

int DisplaySurface::BitsPerPixel() {
  ScopedLock guard(lock_);
  return bitsPerPixel_;
}

bool DisplaySurface::FullScreen() {
  ScopedLock guard(lock_);
  return fullScreen_;
}

}  // namespace tolvik
