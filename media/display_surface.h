// Holds the screen's frame buffer (when one fits) and copies full-screen
// pictures straight into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/framebuffer.h"
#include "platform/message_target.h"
#include "platform/screen_metrics.h"
#include "shell/lock.h"

namespace tolvik {

// The setting (under the current settings key) that names the framebuffer
// device; "/dev/fb0" when absent.
constexpr char16_t kFrameBufferSetting[] = u"framebuffer";
std::string FrameBufferDevicePath();

class DisplaySurface {
 public:
  // Reads the screen size; no frame buffer yet.
  explicit DisplaySurface(ScreenMetrics& screen);
  virtual ~DisplaySurface();
  DisplaySurface(const DisplaySurface&) = delete;
  DisplaySurface& operator=(const DisplaySurface&) = delete;

  // Stores the window and looks for the frame buffer at devicePath. 1 when a
  // frame buffer was found, else 0.
  int Open(MessageTarget* window, const std::string& devicePath);
  void SetSourceSize(int width, int height);
  // 0 while the source size is unknown, else 1.
  int SetFullScreen(bool fullScreen);
  // Copies a packed screen-sized picture into the frame buffer when full
  // screen is set. 0 without a frame buffer, else 1.
  int Draw(const uint16_t* picture);

  bool HasFrameBuffer();
  int BitsPerPixel();
  bool FullScreen();
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }

 private:
  Lock lock_;
  MessageTarget* window_ = nullptr;
  std::unique_ptr<FrameBuffer> frameBuffer_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  const int screenWidth_;
  const int screenHeight_;
  int bitsPerPixel_ = 0;
  bool fullScreen_ = false;
};

}  // namespace tolvik
