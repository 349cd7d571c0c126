// Direct access to the screen's frame buffer: a Linux framebuffer device
// mapped into the process, accepted only when it is a 16-bit RGB565, upright
// picture of the screen's size. A plain file of exactly width x height x 2
// bytes stands for a packed device (tests, headless runs).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tolvik {

constexpr const char kDefaultFrameBufferDevice[] = "/dev/fb0";

class FrameBuffer {
 public:
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Opens and maps the device (or file) at path for a width x height screen.
  // Null when it does not exist or does not fit; *reason then says why.
  static std::unique_ptr<FrameBuffer> Open(const std::string& path, int width, int height,
                                           std::string* reason = nullptr);

  // The screen's top-left pixel.
  uint8_t* Address() const { return address_; }
  // Bytes from one row to the next.
  int Stride() const { return stride_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  FrameBuffer() = default;

  int fd_ = -1;
  void* mapping_ = nullptr;
  size_t mappingLength_ = 0;
  uint8_t* address_ = nullptr;
  int stride_ = 0;
  int width_ = 0;
  int height_ = 0;
};

// Direct display access is held for as long as it is mapped: there is nothing
// to suspend or resume around deactivation on Linux.
inline void SuspendDirectDisplay() {}
inline void ResumeDirectDisplay() {}

}  // namespace tolvik
