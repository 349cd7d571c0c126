/*
 * Maps a 16-bit RGB565 screen into memory. The screen is either a plain file that holds exactly
 * one tightly packed frame, or a Linux framebuffer device whose format is checked with its ioctls.
 * Open fills a FrameBuffer step by step and returns null on the first failed check. The destructor
 * unmaps and closes whatever had been acquired, so every early return releases the descriptor.
 */
#include "platform/framebuffer.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvik {
namespace {

// The reason is written only when the caller passed somewhere to put it.
bool Fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

bool IsRgb565(const fb_var_screeninfo& var) {
  // Requires red in bits 11 to 15, green in bits 5 to 10 and blue in bits 0 to 4 of each 16-bit
  // pixel.
  return var.bits_per_pixel == 16 && var.grayscale == 0 && var.red.offset == 11 &&
         var.red.length == 5 && var.green.offset == 5 && var.green.length == 6 &&
         var.blue.offset == 0 && var.blue.length == 5;
}

}  // namespace

FrameBuffer::~FrameBuffer() {
  if (mapping_) munmap(mapping_, mappingLength_);
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<FrameBuffer> FrameBuffer::Open(const std::string& path, int width, int height,
                                               std::string* reason) {
  if (width <= 0 || height <= 0) {
    Fail(reason, "unknown screen size");
    return nullptr;
  }
  std::unique_ptr<FrameBuffer> fb(new FrameBuffer());
  fb->fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fb->fd_ < 0) {
    Fail(reason, "cannot open");
    return nullptr;
  }
  struct stat info {};
  if (fstat(fb->fd_, &info) != 0) {
    Fail(reason, "cannot stat");
    return nullptr;
  }
  // Each pixel takes 2 bytes, so a 240 by 320 screen needs 480-byte rows and a file of exactly
  // 153600 bytes.
  const size_t packedRow = static_cast<size_t>(width) * 2;
  size_t offset = 0;
  if (S_ISREG(info.st_mode)) {
    if (static_cast<size_t>(info.st_size) != packedRow * static_cast<size_t>(height)) {
      Fail(reason, "file size does not match the screen");
      return nullptr;
    }
    fb->stride_ = static_cast<int>(packedRow);
    fb->mappingLength_ = packedRow * static_cast<size_t>(height);
  } else {
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};
    if (ioctl(fb->fd_, FBIOGET_VSCREENINFO, &var) != 0 ||
        ioctl(fb->fd_, FBIOGET_FSCREENINFO, &fix) != 0) {
      Fail(reason, "not a framebuffer device");
      return nullptr;
    }
    if (!IsRgb565(var) || fix.type != FB_TYPE_PACKED_PIXELS) {
      Fail(reason, "not 16-bit RGB565");
      return nullptr;
    }
    if (var.rotate != 0) {
      Fail(reason, "rotated");
      return nullptr;
    }
    if (static_cast<int>(var.xres) != width || static_cast<int>(var.yres) != height) {
      Fail(reason, "size differs from the screen");
      return nullptr;
    }
    if (fix.line_length < packedRow) {
      Fail(reason, "line length too short");
      return nullptr;
    }
    // A device row can be longer than the packed row, so pixels are addressed through this stride.
    fb->stride_ = static_cast<int>(fix.line_length);
    // This is the start of the visible area within device memory. With yoffset 320, line_length
    // 480 and xoffset 0, it is 153600.
    offset =
        static_cast<size_t>(var.yoffset) * fix.line_length + static_cast<size_t>(var.xoffset) * 2;
    fb->mappingLength_ = fix.smem_len;
    // The end of the last visible row must lie inside device memory. With offset 0, stride 480 and
    // height 320, that is 480 × 319 + 480 = 153600 bytes.
    if (offset + static_cast<size_t>(fb->stride_) * (height - 1) + packedRow > fb->mappingLength_) {
      Fail(reason, "memory too small");
      return nullptr;
    }
  }
  // The whole region is mapped from offset 0, and the visible start is then reached by adding
  // `offset` to the mapping's address.
  void* mapping = mmap(nullptr, fb->mappingLength_, PROT_READ | PROT_WRITE, MAP_SHARED, fb->fd_, 0);
  if (mapping == MAP_FAILED) {
    Fail(reason, "cannot map");
    return nullptr;
  }
  fb->mapping_ = mapping;
  fb->address_ = static_cast<uint8_t*>(mapping) + offset;
  fb->width_ = width;
  fb->height_ = height;
  return fb;
}

}  // namespace tolvik
