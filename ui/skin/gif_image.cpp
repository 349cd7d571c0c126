/*
 * Decodes the first image of a GIF file or memory buffer into one block holding an 8-bit palette
 * bitmap: a little-endian header, four-byte palette entries, then rows stored bottom-up and padded
 * to four bytes. GifImage picks a byte source and hands it to a GifDecoder made for that load
 * only. The decoder reads the header and colour tables and notes a transparent index from a
 * graphic control extension. It then has the image allocate its block before writing the palette
 * and streaming LZW codes into rows. ToRgb565 converts the block through the palette into a
 * top-down 16-bit picture.
 */
#include "ui/skin/gif_image.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/window_surface.h"

namespace tolvik {
namespace {

class FileSource final : public GifByteSource {
 public:
  // The file is opened in the constructor and closed only if it opened; callers test IsOpen, and
  // Read on an unopened file returns 0 as if at its end.
  explicit FileSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~FileSource() override {
    if (file_) std::fclose(file_);
  }
  bool IsOpen() const { return file_ != nullptr; }
  size_t Read(uint8_t* buffer, size_t size) override {
    return file_ ? std::fread(buffer, 1, size, file_) : 0;
  }

 private:
  std::FILE* file_;
};

class MemorySource final : public GifByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* buffer, size_t size) override {
    // Copies at most what is left, so pos_ never passes size_ and every read after the end returns
    // 0.
    size_t n = size < size_ - pos_ ? size : size_ - pos_;
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Little-endian stores that fill the bitmap header.
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

// The state of one load: buffered reader, LZW tables, row writer, interlace.
class GifDecoder {
 public:
  GifDecoder(GifImage& image, GifByteSource& source) : image_(image), source_(source) {}
  void Run();

 private:
  static constexpr size_t kReadBuffer = 16384;
  static constexpr int kTableSize = 4096;
  static constexpr int kMaxCodeWidth = 12;

  // Buffered reader: -1 at the end of the data.
  int GetByte() {
    // Refills the 16 KiB buffer only when it is drained; once a read returns nothing, atEnd_
    // latches and the source is not asked again.
    if (readPos_ == readEnd_) {
      if (atEnd_) return -1;
      readEnd_ = source_.Read(readBuffer_.data(), kReadBuffer);
      readPos_ = 0;
      if (readEnd_ == 0) {
        atEnd_ = true;
        return -1;
      }
    }
    return readBuffer_[readPos_++];
  }
  // Returns fewer than count bytes only when the data ends, which callers use to detect
  // truncation.
  size_t GetBytes(uint8_t* out, size_t count) {
    size_t got = 0;
    while (got < count) {
      int b = GetByte();
      if (b < 0) break;
      out[got++] = static_cast<uint8_t>(b);
    }
    return got;
  }
  bool ReadColourTable(int packed, std::array<uint8_t, 768>& table, int& entries) {
    // The low three bits give the table size as a power of two: 0 gives 2 entries, and 7 gives 256
    // entries filling all 768 bytes. The table is zeroed first, so a short read leaves black
    // entries.
    entries = 1 << ((packed & 7) + 1);
    std::memset(table.data(), 0, table.size());
    return GetBytes(table.data(), static_cast<size_t>(entries) * 3) ==
           static_cast<size_t>(entries) * 3;
  }
  // Skips a chain of length-prefixed sub-blocks up to and including the zero-length terminator, or
  // stops where the data ends.
  void SkipSubBlocks() {
    for (;;) {
      int size = GetByte();
      if (size <= 0) return;
      for (int i = 0; i < size; ++i) {
        if (GetByte() < 0) return;
      }
    }
  }

  bool DecodeImage();
  void SetPalette();
  int NextCode();
  bool PutPixel(uint8_t pixel);
  bool WriteRow();

  GifImage& image_;
  GifByteSource& source_;

  std::array<uint8_t, kReadBuffer> readBuffer_{};
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
  bool atEnd_ = false;

  std::array<uint8_t, 768> globalTable_{};
  int globalEntries_ = 0;
  std::array<uint8_t, 768> localTable_{};
  int localEntries_ = 0;
  bool hasLocal_ = false;
  bool hasGlobal_ = false;

  // LZW state.
  std::array<uint8_t, kTableSize + 1> stack_{};
  // A table code's string is its prefix code's string plus its suffix byte; codes below the first
  // free one are single bytes.
  std::array<uint8_t, kTableSize> suffix_{};
  std::array<uint16_t, kTableSize> prefix_{};
  int codeWidth_ = 0;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  std::array<uint8_t, 255> subBlock_{};
  // Bytes left in the sub-block held in subBlock_; a code may straddle two sub-blocks.
  int subBlockLeft_ = 0;
  int subBlockPos_ = 0;
  bool dataEnded_ = false;

  // Row writer.
  std::vector<uint8_t> line_;
  int lineFill_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool interlaced_ = false;
  // The next picture row to write, counted from the top; rowStep_ and pass_ step it through the
  // interlace passes.
  int currentRow_ = 0;
  int rowStep_ = 8;
  int pass_ = 0;
  bool rowsDone_ = false;
};

void GifDecoder::Run() {
  uint8_t head[13];
  // Thirteen bytes: the six-byte signature and version, then the logical screen descriptor, whose
  // packed byte at index 10 flags a global colour table in its top bit.
  if (GetBytes(head, sizeof head) != sizeof head) return;
  // Only the first four signature bytes are compared, so both the 87a and 89a versions pass.
  if (std::memcmp(head, "GIF8", 4) != 0) return;
  if (head[10] & 0x80) {
    hasGlobal_ = true;
    if (!ReadColourTable(head[10], globalTable_, globalEntries_)) return;
  }
  for (;;) {
    int introducer = GetByte();
    if (introducer < 0) return;
    // 0x21 starts an extension and 0x2C an image descriptor; any other byte, the trailer included,
    // ends the load.
    if (introducer == 0x21) {
      int label = GetByte();
      if (label < 0) return;
      // A graphic control extension has four data bytes: the first holds the transparency flag in
      // bit 0 and the last holds the transparent index. It comes before the image, so SetPalette
      // sees the index.
      if (label == 0xF9) {
        int blockSize = GetByte();
        uint8_t control[4];
        if (GetBytes(control, 4) < 4 || blockSize != 4) return;
        if (control[0] & 1) image_.transparentIndex_ = control[3];
      }
      // Also consumes the control extension's terminator.
      SkipSubBlocks();
    } else if (introducer == 0x2C) {
      // Only the first image is decoded.
      DecodeImage();
      return;
    } else {
      return;
    }
  }
}

bool GifDecoder::DecodeImage() {
  uint8_t descriptor[9];
  if (GetBytes(descriptor, sizeof descriptor) != sizeof descriptor) return false;
  // The descriptor holds left, top, width and height as little-endian 16-bit values, then a packed
  // byte with 0x80 for a local colour table and 0x40 for interlacing.
  const int width = descriptor[4] | (descriptor[5] << 8);
  const int height = descriptor[6] | (descriptor[7] << 8);
  const int packed = descriptor[8];
  if (packed & 0x80) {
    hasLocal_ = true;
    // A short local table still replaces the global one; its missing bytes stay 0.
    ReadColourTable(packed, localTable_, localEntries_);
  }
  // The block must exist before SetPalette writes into it; a size refused here leaves the image
  // unloaded.
  if (!image_.Allocate(width, height)) return false;
  SetPalette();

  width_ = width;
  height_ = height;
  interlaced_ = (packed & 0x40) != 0;
  currentRow_ = 0;
  rowStep_ = 8;
  pass_ = 0;
  rowsDone_ = false;

  const int initialSize = GetByte();
  // An LZW minimum code size outside 2 to 9 leaves a blank but allocated image.
  if (initialSize < 2 || initialSize > 9) return true;
  line_.assign(static_cast<size_t>(width) + 1, 0);
  lineFill_ = 0;

  // With a minimum size of 8, clear is 256, end is 257, new entries start at 258, and codes begin
  // 9 bits wide with a limit of 512.
  const int clearCode = 1 << initialSize;
  const int endCode = clearCode + 1;
  const int firstFree = clearCode + 2;
  int nextFree = firstFree;
  codeWidth_ = initialSize + 1;
  int limit = 1 << codeWidth_;
  int previous = 0;
  uint8_t firstChar = 0;
  // A stream that does not open with a clear code starts as if after one:
  // its first code has no previous string to extend.
  bool havePrevious = false;

  for (;;) {
    int code = NextCode();
    if (code < 0 || code == endCode) break;
    // After a clear, or at the very start, the code is output as a single byte; repeated clears
    // are skipped, and a code not yet in the table is read as 0.
    if (code == clearCode || !havePrevious) {
      if (code == clearCode) {
        codeWidth_ = initialSize + 1;
        limit = 1 << codeWidth_;
        nextFree = firstFree;
        do {
          code = NextCode();
        } while (code == clearCode);
        if (code < 0 || code == endCode) break;
      }
      if (code >= nextFree) code = 0;
      previous = code;
      firstChar = static_cast<uint8_t>(code);
      havePrevious = true;
      if (!PutPixel(firstChar)) return true;
      continue;
    }
    // A code beyond the table is taken like the next free one: the previous
    // string followed by its own first character.
    if (code > nextFree) code = nextFree;
    // The string is gathered backwards on stack_ and popped in order. When the code equals
    // nextFree, its last byte is the previous string's first byte, so that byte is pushed first
    // and the walk continues from previous.
    int sp = 0;
    int walk = code;
    if (walk >= nextFree) {
      stack_[sp++] = firstChar;
      walk = previous;
    }
    // Each entry's prefix is a smaller code, so the walk ends at a root.
    while (walk >= firstFree && sp < kTableSize) {
      stack_[sp++] = suffix_[walk];
      walk = prefix_[walk];
    }
    if (walk >= firstFree) break;  // cannot happen with a well-formed table
    // walk is now the root, the first byte of the string.
    stack_[sp++] = static_cast<uint8_t>(walk);
    // The new entry is the previous string plus this string's first byte; once the 12-bit table is
    // full, no entry is added.
    if (nextFree < limit) {
      firstChar = static_cast<uint8_t>(walk);
      suffix_[nextFree] = firstChar;
      prefix_[nextFree] = static_cast<uint16_t>(previous);
      ++nextFree;
      previous = code;
    }
    // Example: at 9 bits, adding entry 511 makes nextFree 512, so codes widen to 10 bits with a
    // limit of 1024; at 12 bits the width stays.
    if (nextFree >= limit && codeWidth_ < kMaxCodeWidth) {
      limit <<= 1;
      ++codeWidth_;
    }
    while (sp > 0) {
      // PutPixel fails once every row is written, which ends decoding and keeps the image.
      if (!PutPixel(stack_[--sp])) return true;
    }
  }
  // A last row cut short by the data is written with only the pixels received; the rest stay 0.
  if (lineFill_ > 0) WriteRow();
  return true;
}

void GifDecoder::SetPalette() {
  // A local table wins over the global one; with neither, the palette stays all zero.
  const bool local = hasLocal_;
  if (!local && !hasGlobal_) return;
  const uint8_t* table = local ? localTable_.data() : globalTable_.data();
  const int entries = local ? localEntries_ : globalEntries_;
  uint8_t* palette = image_.block_.data() + GifImage::kHeaderSize;
  bool anyWhite = false;
  for (int i = 0; i < entries; ++i) {
    // GIF stores red, green, blue; the bitmap entry is blue, green, red, then a zero byte.
    const uint8_t r = table[i * 3], g = table[i * 3 + 1], b = table[i * 3 + 2];
    palette[i * 4] = b;
    palette[i * 4 + 1] = g;
    palette[i * 4 + 2] = r;
    palette[i * 4 + 3] = 0;
    if (r == 255 && g == 255 && b == 255) anyWhite = true;
  }
  // With a transparent index, the entries past the table are set to white; a full 256-entry table
  // with no white of its own gets entry 255 set to white.
  if (image_.transparentIndex_ >= 0) {
    auto white = [&](int i) { std::memset(palette + i * 4, 255, 3); };
    if (entries < 256) {
      for (int i = entries; i < 256; ++i) white(i);
    } else if (!anyWhite) {
      white(255);
    }
  }
  // The palette always counts 256 entries; the header says "all colours used".
}

// The next code, least significant bit first, or -1 when the data ends.
int GifDecoder::NextCode() {
  // Pulls whole bytes into bitBuffer_ above the bits it already holds until a code's width is
  // there. Example at 9 bits with none held: two bytes give 16 bits, the low 9 form the code, and
  // 7 remain for the next.
  while (bitCount_ < codeWidth_) {
    if (subBlockLeft_ == 0) {
      if (dataEnded_) return -1;
      int size = GetByte();
      // dataEnded_ latches, so later calls return -1 without reading past the image data.
      if (size <= 0) {  // block terminator or end of file: no more data
        dataEnded_ = true;
        return -1;
      }
      size_t got = GetBytes(subBlock_.data(), static_cast<size_t>(size));
      if (got == 0) {
        dataEnded_ = true;
        return -1;
      }
      subBlockLeft_ = static_cast<int>(got);
      subBlockPos_ = 0;
    }
    bitBuffer_ |= static_cast<uint32_t>(subBlock_[subBlockPos_++]) << bitCount_;
    --subBlockLeft_;
    bitCount_ += 8;
  }
  const int code = static_cast<int>(bitBuffer_ & ((1u << codeWidth_) - 1));
  bitBuffer_ >>= codeWidth_;
  bitCount_ -= codeWidth_;
  return code;
}

bool GifDecoder::PutPixel(uint8_t pixel) {
  // When the row reaches width_, it is written and the fill restarts; the result is false once no
  // row is left to write.
  line_[lineFill_++] = pixel;
  if (lineFill_ < width_) return true;
  bool ok = WriteRow();
  lineFill_ = 0;
  return ok;
}

bool GifDecoder::WriteRow() {
  // Rows are stored bottom-up: picture row 0 goes to the last memory row.
  if (rowsDone_ || currentRow_ >= height_) return false;
  const int memoryRow = height_ - 1 - currentRow_;
  uint8_t* row = image_.block_.data() + GifImage::kPixelOffset +
                 static_cast<size_t>(memoryRow) * image_.stride_;
  std::memcpy(row, line_.data(), static_cast<size_t>(lineFill_));
  if (!interlaced_) {
    ++currentRow_;
    return true;
  }
  // Interlaced rows come as 0, 8, 16 and so on, then every 8th from 4, every 4th from 2, and every
  // 2nd from 1. The loop skips passes that start past the end: with height 1, after row 0 the
  // passes from 4, 2 and 1 are all skipped and writing stops.
  currentRow_ += rowStep_;
  while (currentRow_ >= height_) {
    ++pass_;
    if (pass_ == 1) {
      currentRow_ = 4;
      rowStep_ = 8;
    } else if (pass_ == 2) {
      currentRow_ = 2;
      rowStep_ = 4;
    } else if (pass_ == 3) {
      currentRow_ = 1;
      rowStep_ = 2;
    } else {
      rowsDone_ = true;
      break;
    }
  }
  return true;
}

// A wrong format code sets lastError_ and leaves the image empty; a file that cannot be opened
// leaves it empty without setting that error.
GifImage::GifImage(const std::string& path, int formatCode) : formatCode_(formatCode) {
  if (formatCode != kFormatGif) {
    lastError_ = kUnsupportedFormat;
    return;
  }
  FileSource file(path);
  if (!file.IsOpen()) return;
  Load(file);
}

GifImage::GifImage(GifByteSource& source, int formatCode) : formatCode_(formatCode) {
  if (formatCode != kFormatGif) {
    lastError_ = kUnsupportedFormat;
    return;
  }
  Load(source);
}

// Decoding finishes inside the constructor, so the source and data need to live only for this
// call.
GifImage GifImage::FromMemory(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  return GifImage(source);
}

void GifImage::Load(GifByteSource& source) {
  // About 34 KiB of fixed tables and read buffer, for this load only.
  GifDecoder decoder(*this, source);
  decoder.Run();
}

bool GifImage::Allocate(int width, int height) {
  Destroy();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  // Rows are padded to a multiple of four bytes: width 10 gives (80 + 31) / 32 = 3 words, a stride
  // of 12.
  const int stride = ((width * 8 + 31) / 32) * 4;
  const size_t pixelBytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (pixelBytes > kMaxPixelBytes) return false;
  // Zero fill leaves pixels that are never decoded at palette index 0.
  block_.assign(kPixelOffset + pixelBytes, 0);
  width_ = width;
  height_ = height;
  stride_ = stride;
  uint8_t* h = block_.data();
  // The fields follow a Windows bitmap info header: header size, width, a positive height for
  // bottom-up rows, one plane, 8 bits per pixel, no compression and the image byte count.
  PutLe32(h, kHeaderSize);
  PutLe32(h + 4, static_cast<uint32_t>(width));
  PutLe32(h + 8, static_cast<uint32_t>(height));
  PutLe16(h + 12, 1);
  PutLe16(h + 14, 8);
  PutLe32(h + 16, 0);  // no compression
  PutLe32(h + 20, static_cast<uint32_t>(pixelBytes));
  // Resolutions, colours used and important colours stay 0.
  return true;
}

void GifImage::Destroy() {
  block_.clear();
  // shrink_to_fit asks the vector to release its memory as well as its contents.
  block_.shrink_to_fit();
  width_ = height_ = stride_ = 0;
}

Rgb565Image GifImage::ToRgb565() const {
  if (!IsLoaded()) return {};
  uint16_t colours[256];
  // Palette entries are read in blue, green, red order and packed once into a 256-entry table, so
  // each pixel costs one lookup.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = PaletteEntry(i);
    colours[i] = PackRgb565(e[2], e[1], e[0]);
  }
  Rgb565Image out(width_, height_);
  for (int y = 0; y < height_; ++y) {
    // Memory rows are bottom-up and output rows top-down.
    const uint8_t* src = MemoryRow(height_ - 1 - y);
    uint16_t* dst = out.Row(y);
    for (int x = 0; x < width_; ++x) dst[x] = colours[src[x]];
  }
  return out;
}

std::optional<Rgb565Image> GifImage::ToBitmap(const WindowSurface* window) const {
  // The only requirement on the window is that it is not null; the result is the same RGB565
  // picture that ToRgb565 gives.
  if (!IsLoaded() || window == nullptr) return std::nullopt;
  return ToRgb565();
}

}  // namespace tolvik
