// A GIF reader for skin pictures: decodes the first image of a GIF87a/GIF89a
// file into an 8-bit palettised, bottom-up device-independent bitmap block
// (40-byte header, 256 palette entries of blue, green, red, reserved, then the
// rows padded to 4 bytes), and turns it into an RGB565 device bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"

namespace tolvik {

class WindowSurface;

// Where the decoder reads its bytes from: a file or a block of memory.
class GifByteSource {
 public:
  virtual ~GifByteSource() = default;
  // Reads up to `size` bytes; returns the count, 0 at the end.
  virtual size_t Read(uint8_t* buffer, size_t size) = 0;
};

class GifImage {
 public:
  static constexpr int kFormatGif = 0;
  static constexpr int kMaxSide = 8192;
  static constexpr size_t kMaxPixelBytes = 64u << 20;
  static constexpr size_t kHeaderSize = 40;
  static constexpr size_t kPaletteEntries = 256;
  static constexpr size_t kPixelOffset = kHeaderSize + kPaletteEntries * 4;
  static constexpr const char* kUnsupportedFormat = "Unsupported operation for this format";

  // Loads the file (UTF-8 path) at once. Only format code 0 (GIF) is supported.
  GifImage(const std::string& path, int formatCode = kFormatGif);
  // Loads from any byte source (memory, tests, fuzzing).
  explicit GifImage(GifByteSource& source, int formatCode = kFormatGif);
  static GifImage FromMemory(const uint8_t* data, size_t size);

  GifImage(GifImage&&) = default;
  GifImage& operator=(GifImage&&) = default;

  bool IsLoaded() const { return !block_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes per stored row: ((width * 8 + 31) / 32) * 4.
  int Stride() const { return stride_; }
  int FormatCode() const { return formatCode_; }
  const std::string& LastError() const { return lastError_; }
  // -1 when no graphic control extension named one.
  int TransparentIndex() const { return transparentIndex_; }

  // The whole block: header, palette, rows (empty when nothing is loaded).
  const std::vector<uint8_t>& Block() const { return block_; }
  // Palette entry i as blue, green, red, reserved.
  const uint8_t* PaletteEntry(int index) const { return block_.data() + kHeaderSize + index * 4; }
  // Stored row `memoryRow` (0 is the bottom row of the picture).
  const uint8_t* MemoryRow(int memoryRow) const {
    return block_.data() + kPixelOffset + static_cast<size_t>(memoryRow) * stride_;
  }
  // Palette index of picture pixel (x, y), y counted from the top.
  uint8_t PixelIndex(int x, int y) const { return MemoryRow(height_ - 1 - y)[x]; }

  // A device bitmap of the picture for the given window, or none when no
  // image is loaded or no window is given. The palette is applied.
  std::optional<Rgb565Image> ToBitmap(const WindowSurface* window) const;
  // The same picture without a window, for tools.
  Rgb565Image ToRgb565() const;

  // Frees the image block.
  void Destroy();

 private:
  void Load(GifByteSource& source);
  bool Allocate(int width, int height);

  friend class GifDecoder;

  std::vector<uint8_t> block_;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  int formatCode_ = kFormatGif;
  std::string lastError_;
  int transparentIndex_ = -1;
};

}  // namespace tolvik
