// Builds small GIF files for tests: literal-only LZW data (a clear code before
// the code width would grow), with optional extensions and several images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvik::test {

// One table colour, written to the file as red, green, blue.
struct GifColour {
  uint8_t r, g, b;
};

// Each call appends to bytes_, so calls must follow the file layout: the constructor, GlobalTable,
// extensions and images, then Trailer. Bytes returns a copy of what has been written so far.
class GifBuilder {
 public:
  explicit GifBuilder(int screenWidth = 1, int screenHeight = 1) {
    Append("GIF89a");
    Le16(screenWidth);
    Le16(screenHeight);
    // packedAt_ marks the screen descriptor's packed byte so that GlobalTable can set it later. It
    // and the two bytes after it start at zero.
    packedAt_ = bytes_.size();
    bytes_.insert(bytes_.end(), {0, 0, 0});
  }
  GifBuilder& GlobalTable(const std::vector<GifColour>& colours) {
    // 0x80 flags a global table, and the low three bits declare 2 << bits entries; for example, 16
    // colours give bits 3.
    bytes_[packedAt_] = static_cast<uint8_t>(0x80 | SizeBits(colours.size()));
    Table(colours);
    return *this;
  }
  // A graphic control extension; `transparent` < 0 leaves the flag clear.
  GifBuilder& Control(int transparent, int blockSize = 4) {
    bytes_.insert(bytes_.end(), {0x21, 0xF9, static_cast<uint8_t>(blockSize)});
    // Bit 0 of the packed byte flags transparency, and the two zero bytes after it are the delay.
    bytes_.push_back(transparent >= 0 ? 1 : 0);
    bytes_.insert(bytes_.end(), {0, 0});
    bytes_.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
    // Block sizes above 4 add zero bytes so the data matches the stated size. The final zero ends
    // the sub-blocks.
    for (int i = 4; i < blockSize; ++i) bytes_.push_back(0);
    bytes_.push_back(0);
    return *this;
  }
  GifBuilder& Comment(const std::string& text) {
    bytes_.insert(bytes_.end(), {0x21, 0xFE});
    bytes_.push_back(static_cast<uint8_t>(text.size()));
    Append(text);
    bytes_.push_back(0);
    return *this;
  }
  // An image of width x height with `pixels` (row by row in the order the
  // data carries them), an optional local table and the interlace flag.
  GifBuilder& Image(int width, int height, const std::vector<uint8_t>& pixels, int codeSize = 8,
                    const std::vector<GifColour>& local = {}, bool interlaced = false) {
    bytes_.push_back(0x2C);
    Le16(0);
    Le16(0);
    Le16(width);
    Le16(height);
    // 0x40 sets the interlace flag; 0x80 with the size bits declares a local table.
    uint8_t packed = interlaced ? 0x40 : 0;
    if (!local.empty()) packed |= static_cast<uint8_t>(0x80 | SizeBits(local.size()));
    bytes_.push_back(packed);
    if (!local.empty()) Table(local);
    bytes_.push_back(static_cast<uint8_t>(codeSize));
    SubBlocks(Literals(pixels, codeSize));
    return *this;
  }
  // Raw image data after a descriptor (for broken streams).
  GifBuilder& RawImage(int width, int height, uint8_t codeSize, const std::vector<uint8_t>& data) {
    bytes_.push_back(0x2C);
    Le16(0);
    Le16(0);
    Le16(width);
    Le16(height);
    // A packed byte of 0 means no local table and no interlace.
    bytes_.push_back(0);
    bytes_.push_back(codeSize);
    SubBlocks(data);
    return *this;
  }
  GifBuilder& Trailer() {
    bytes_.push_back(0x3B);
    return *this;
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

  // LSB-first codes of a fixed width, for hand-made code streams.
  static std::vector<uint8_t> PackCodes(const std::vector<int>& codes,
                                        const std::vector<int>& widths) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int count = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      // Codes enter at the low end, so the first code takes the lowest bits of the first byte. For
      // example, codes 4 and 1 at width 3 give 4 | 1 << 3 = 0x0C.
      buffer |= static_cast<uint32_t>(codes[i]) << count;
      count += widths[i];
      while (count >= 8) {
        out.push_back(static_cast<uint8_t>(buffer));
        buffer >>= 8;
        count -= 8;
      }
    }
    // Leftover bits make a final partial byte, padded with zeros.
    if (count > 0) out.push_back(static_cast<uint8_t>(buffer));
    return out;
  }

 private:
  // Returns the smallest bits with 2 << bits at least entries: 4 entries give 1, 5 give 2, and 256
  // give 7. Zero or one entry gives 0.
  static int SizeBits(size_t entries) {
    int bits = 0;
    while ((2u << bits) < entries) ++bits;
    return bits;
  }
  void Table(const std::vector<GifColour>& colours) {
    const size_t entries = size_t{2} << SizeBits(colours.size());
    for (size_t i = 0; i < entries; ++i) {
      // The table is padded with black up to the power-of-two size the size bits declare.
      GifColour c = i < colours.size() ? colours[i] : GifColour{0, 0, 0};
      bytes_.insert(bytes_.end(), {c.r, c.g, c.b});
    }
  }
  static std::vector<uint8_t> Literals(const std::vector<uint8_t>& pixels, int codeSize) {
    const int clear = 1 << codeSize;
    const int width = codeSize + 1;
    // A clear code comes before every chunk of clear - 3 literals, so all codes keep codeSize + 1
    // bits. For code size 2 that is one literal per clear code, and for 8 it is 253. Code sizes
    // below 2 fall back to one.
    const size_t chunk = clear > 3 ? static_cast<size_t>(clear - 3) : 1;
    std::vector<int> codes, widths;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (i % chunk == 0) {
        codes.push_back(clear);
        widths.push_back(width);
      }
      codes.push_back(pixels[i]);
      widths.push_back(width);
    }
    // clear + 1 is the end-of-information code.
    codes.push_back(clear + 1);
    widths.push_back(width);
    return PackCodes(codes, widths);
  }
  void SubBlocks(const std::vector<uint8_t>& data) {
    // The data is cut into sub-blocks of at most 255 bytes, each led by its length, and a
    // zero-length block ends the run.
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = data.size() - i < 255 ? data.size() - i : 255;
      bytes_.push_back(static_cast<uint8_t>(n));
      bytes_.insert(bytes_.end(), data.begin() + static_cast<long>(i),
                    data.begin() + static_cast<long>(i + n));
    }
    bytes_.push_back(0);
  }
  // Writes a 16-bit value low byte first.
  void Le16(int v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Append(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }

  std::vector<uint8_t> bytes_;
  size_t packedAt_ = 0;
};

}  // namespace tolvik::test
