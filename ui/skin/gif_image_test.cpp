/*
 * Tests the GIF decoder by building small GIF files in memory with GifBuilder and decoding them
 * through GifImage::FromMemory, or once through a temporary file. The checks cover the bottom-up
 * block (header fields, palette byte order, row flipping and padding) and interlaced row order.
 * They also cover palette filling when a transparent index is set, format and signature rejection,
 * and RGB565 colours from ToBitmap. Broken, truncated and oversized streams must end without
 * hanging. Each test builds its own input, and the temporary file is removed inside the test that
 * writes it.
 */
#include "ui/skin/gif_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/window_surface.h"
#include "ui/skin/gif_test_support.h"

namespace tolvik {
namespace {

using test::GifBuilder;
using test::GifColour;

// Builds n distinct colours: red rises evenly from 0 to 255, green is half of red, and blue falls.
// The three channels differ, so a swapped blue, green, red order shows. For n = 4, red is 0, 85,
// 170, 255. The guard on n - 1 avoids dividing by zero when n is 1.
std::vector<GifColour> Grey(int n) {
  std::vector<GifColour> c;
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (n > 1 ? n - 1 : 1));
    c.push_back({v, static_cast<uint8_t>(v / 2), static_cast<uint8_t>(255 - v)});
  }
  return c;
}

// Gives count palette indices below modulo in an irregular pattern, so misplaced rows or columns
// show. With modulo 4 the first five values are 0, 3, 2, 2, 1.
std::vector<uint8_t> Ramp(int count, int modulo) {
  std::vector<uint8_t> p;
  for (int i = 0; i < count; ++i) p.push_back(static_cast<uint8_t>((i * 7 + i / 3) % modulo));
  return p;
}

GifImage Decode(const std::vector<uint8_t>& bytes) {
  return GifImage::FromMemory(bytes.data(), bytes.size());
}

TEST(GifImage, DecodesBottomUpBlockWithHeaderAndPalette) {
  const auto pixels = Ramp(10 * 3, 4);
  const auto bytes =
      GifBuilder(10, 3).GlobalTable(Grey(4)).Image(10, 3, pixels, 2).Trailer().Bytes();
  GifImage image = Decode(bytes);
  ASSERT_TRUE(image.IsLoaded());
  EXPECT_EQ(image.Width(), 10);
  EXPECT_EQ(image.Height(), 3);
  // Width 10 gives stride ((10 * 8 + 31) / 32) * 4 = 12. The block is therefore 40 header bytes,
  // 256 * 4 palette bytes and 12 * 3 = 36 pixel bytes.
  EXPECT_EQ(image.Stride(), 12);
  EXPECT_EQ(image.TransparentIndex(), -1);
  EXPECT_EQ(image.LastError(), "");
  const auto& block = image.Block();
  ASSERT_EQ(block.size(), 40u + 1024u + 36u);
  EXPECT_EQ(block[0], 40);
  EXPECT_EQ(block[4], 10);   // width
  EXPECT_EQ(block[8], 3);    // height, positive: bottom-up
  EXPECT_EQ(block[12], 1);   // planes
  EXPECT_EQ(block[14], 8);   // bits per pixel
  EXPECT_EQ(block[16], 0);   // no compression
  EXPECT_EQ(block[20], 36);  // image size = stride x height
  EXPECT_EQ(block[32], 0);   // colours used
  const auto grey = Grey(4);
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = image.PaletteEntry(i);
    EXPECT_EQ(e[0], grey[i].b);
    EXPECT_EQ(e[1], grey[i].g);
    EXPECT_EQ(e[2], grey[i].r);
    EXPECT_EQ(e[3], 0);
  }
  // The first row of the data is the top of the picture, the last in memory.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Picture row y is memory row height - 1 - y, so the top row (y 0) is memory row 2.
      EXPECT_EQ(image.MemoryRow(2 - y)[x], pixels[y * 10 + x]) << x << "," << y;
      EXPECT_EQ(image.PixelIndex(x, y), pixels[y * 10 + x]);
    }
    EXPECT_EQ(image.MemoryRow(y)[10], 0);  // padding
  }
}

// Each case builds a table of c.colours entries, with red carrying the index, and an optional
// transparent index, then checks whether one entry came out white. The expected results: entries
// past a short table turn white once transparency is set, and the transparent entry keeps its
// colour. A full table gets entry 255 white only when no entry is white already.
TEST(GifImage, TransparentIndexFillsPaletteWithWhite) {
  struct Case {
    const char* name;
    int colours;
    int transparent;
    bool whiteEntry;
    int checkIndex;
    bool expectWhite;
  };
  const Case cases[] = {
      {"16 colours, transparent: tail is white", 16, 3, false, 16, true},
      {"16 colours, transparent: entry 255 white", 16, 3, false, 255, true},
      {"16 colours, transparent keeps its colour", 16, 3, false, 3, false},
      {"16 colours, no transparency: tail untouched", 16, -1, false, 200, false},
      {"256 colours, transparent, no white: 255 white", 256, 9, false, 255, true},
      {"256 colours, transparent, has white: 255 kept", 256, 9, true, 255, false},
  };
  for (const Case& c : cases) {
    std::vector<GifColour> table;
    for (int i = 0; i < c.colours; ++i) table.push_back({static_cast<uint8_t>(i), 1, 2});
    // Entry 17 exists only in the 256-colour cases, and only one of them sets whiteEntry.
    if (c.whiteEntry) table[17] = {255, 255, 255};
    GifBuilder builder(2, 1);
    builder.GlobalTable(table);
    if (c.transparent >= 0) builder.Control(c.transparent);
    GifImage image = Decode(builder.Image(2, 1, {0, 1}).Trailer().Bytes());
    ASSERT_TRUE(image.IsLoaded()) << c.name;
    EXPECT_EQ(image.TransparentIndex(), c.transparent) << c.name;
    const uint8_t* e = image.PaletteEntry(c.checkIndex);
    const bool white = e[0] == 255 && e[1] == 255 && e[2] == 255;
    EXPECT_EQ(white, c.expectWhite) << c.name;
  }
}

// The screen is 4 x 2 and a second image follows the first, yet the decoded size and palette must
// come from the first 3 x 1 image with its four-entry local table.
TEST(GifImage, LocalTableReplacesGlobalAndOnlyFirstImageIsDecoded) {
  const std::vector<GifColour> global = {{1, 2, 3}, {4, 5, 6}};
  const std::vector<GifColour> local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {0, 0, 0}};
  GifImage image = Decode(GifBuilder(4, 2)
                              .GlobalTable(global)
                              .Comment("made for a test")
                              .Image(3, 1, {2, 1, 0}, 2, local)
                              .Image(4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 2)
                              .Trailer()
                              .Bytes());
  ASSERT_TRUE(image.IsLoaded());
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 1);
  EXPECT_EQ(image.PixelIndex(0, 0), 2);
  // PaletteEntry stores blue, green, red, so [2] of entry 2 is the local red 70, and [0] of entry
  // 0 is the local blue 30.
  EXPECT_EQ(image.PaletteEntry(2)[2], 70);
  EXPECT_EQ(image.PaletteEntry(0)[0], 30);
}

TEST(GifImage, InterlacedRowsFollowThePasses) {
  // Height 3: the data rows go to picture rows 0, 2, 1.
  GifImage three = Decode(GifBuilder(2, 3)
                              .GlobalTable(Grey(4))
                              .Image(2, 3, {1, 1, 2, 2, 3, 3}, 2, {}, true)
                              .Trailer()
                              .Bytes());
  ASSERT_TRUE(three.IsLoaded());
  EXPECT_EQ(three.PixelIndex(0, 0), 1);
  EXPECT_EQ(three.PixelIndex(0, 2), 2);
  EXPECT_EQ(three.PixelIndex(1, 1), 3);

  // Height 10: rows 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 10; ++i) pixels.push_back(static_cast<uint8_t>(i));
  GifImage ten = Decode(
      GifBuilder(1, 10).GlobalTable(Grey(16)).Image(1, 10, pixels, 4, {}, true).Trailer().Bytes());
  // Data row i lands on picture row order[i]. Pass one takes every eighth row from 0, pass two
  // every eighth from 4, pass three every fourth from 2, and pass four the odd rows.
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ten.PixelIndex(0, order[i]), i) << "data row " << i;
}

// Control(1, 5) states a block size of 5 and writes one extra zero byte. The decoder must stop
// before reaching the image, so nothing loads.
TEST(GifImage, ControlExtensionOfWrongSizeStopsBeforeTheImage) {
  GifImage image = Decode(
      GifBuilder(2, 1).GlobalTable(Grey(2)).Control(1, 5).Image(2, 1, {0, 1}, 2).Trailer().Bytes());
  EXPECT_FALSE(image.IsLoaded());
}

TEST(GifImage, FormatCodeSignatureAndFile) {
  const auto bytes = GifBuilder(2, 1).GlobalTable(Grey(2)).Image(2, 1, {0, 1}, 2).Trailer().Bytes();
  const auto path = std::filesystem::temp_directory_path() / "look_gif_test.gif";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  GifImage fromFile(path.string());
  EXPECT_TRUE(fromFile.IsLoaded());

  // Format code 1 is refused with the kUnsupportedFormat text, while a missing file leaves
  // LastError empty.
  GifImage other(path.string(), 1);
  EXPECT_FALSE(other.IsLoaded());
  EXPECT_EQ(other.LastError(), "Unsupported operation for this format");

  GifImage missing((path.string() + ".none"));
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.LastError(), "");
  std::filesystem::remove(path);

  auto notGif = bytes;
  // Byte 3 is the first version digit after the three signature letters. Changing it makes the
  // decode fail with no message, and ToBitmap then yields nothing.
  notGif[3] = '9';
  GifImage bad = Decode(notGif);
  EXPECT_FALSE(bad.IsLoaded());
  EXPECT_EQ(bad.LastError(), "");
  EXPECT_FALSE(bad.ToBitmap(nullptr).has_value());
}

// Pure red, green, blue and white map to the RGB565 values 0xF800, 0x07E0, 0x001F and 0xFFFF: red
// fills the top five bits, green the middle six and blue the low five.
TEST(GifImage, ToBitmapNeedsAWindowAndAppliesThePalette) {
  const std::vector<GifColour> table = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  GifImage image =
      Decode(GifBuilder(2, 2).GlobalTable(table).Image(2, 2, {0, 1, 2, 3}, 2).Trailer().Bytes());
  EXPECT_FALSE(image.ToBitmap(nullptr).has_value());
  ImageSurface window(240, 320);
  auto bitmap = image.ToBitmap(&window);
  ASSERT_TRUE(bitmap.has_value());
  ASSERT_EQ(bitmap->Width(), 2);
  EXPECT_EQ(bitmap->At(0, 0), 0xF800);
  EXPECT_EQ(bitmap->At(1, 0), 0x07E0);
  EXPECT_EQ(bitmap->At(0, 1), 0x001F);
  EXPECT_EQ(bitmap->At(1, 1), 0xFFFF);
  // After Destroy the block is empty, so ToBitmap yields nothing even with a window.
  image.Destroy();
  EXPECT_FALSE(image.ToBitmap(&window).has_value());
}

// Each case writes the given size and code size with three 0x55 data bytes. Code sizes 1 and 10
// must load with every pixel index 0. Sides above kMaxSide and a zero width must fail. 8192 x 8191
// must load: its stride is 8192, and 8192 * 8191 = 67,100,672 bytes stays under 64 MiB
// (67,108,864).
TEST(GifImage, BadCodeSizesAndLyingSizes) {
  struct Case {
    const char* name;
    int width, height;
    uint8_t codeSize;
    bool loaded;
  };
  const Case cases[] = {
      {"code size 1: image without pixels", 4, 4, 1, true},
      {"code size 10: image without pixels", 4, 4, 10, true},
      {"width above 8192", 8193, 1, 2, false},
      {"height above 8192", 1, 8193, 2, false},
      {"zero width", 0, 5, 2, false},
      {"8192 x 8191 fits the 64 MiB bound", 8192, 8191, 1, true},
  };
  for (const Case& c : cases) {
    GifImage image = Decode(GifBuilder(1, 1)
                                .GlobalTable(Grey(4))
                                .RawImage(c.width, c.height, c.codeSize, {0x55, 0x55, 0x55})
                                .Trailer()
                                .Bytes());
    EXPECT_EQ(image.IsLoaded(), c.loaded) << c.name;
    // Only small images are scanned, and only column 0 of each row is read.
    if (image.IsLoaded() && c.width < 100) {
      for (int y = 0; y < c.height; ++y) EXPECT_EQ(image.PixelIndex(0, y), 0) << c.name;
    }
  }
}

TEST(GifImage, BrokenCodeStreamsEndWithoutHanging) {
  // Code size 2: clear 4, end 5, width 3. Codes far beyond the table, then
  // the data simply stops without an end code.
  const auto data = GifBuilder::PackCodes({4, 1, 7, 7, 7, 2}, {3, 3, 3, 3, 3, 3});
  GifImage image =
      Decode(GifBuilder(6, 1).GlobalTable(Grey(4)).RawImage(6, 1, 2, data).Trailer().Bytes());
  ASSERT_TRUE(image.IsLoaded());
  // 1, then codes beyond the table taken as "previous + its first": 1 1, 1 1 1.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(image.PixelIndex(x, 0), 1) << x;

  // No clear code at the start: the first code is a plain root.
  const auto noClear = GifBuilder::PackCodes({1, 2, 6, 5}, {3, 3, 3, 3});
  GifImage first =
      Decode(GifBuilder(4, 1).GlobalTable(Grey(4)).RawImage(4, 1, 2, noClear).Trailer().Bytes());
  ASSERT_TRUE(first.IsLoaded());
  const uint8_t expected[4] = {1, 2, 1, 2};  // code 6 = "1 2"
  for (int x = 0; x < 4; ++x) EXPECT_EQ(first.PixelIndex(x, 0), expected[x]) << x;

  // Every prefix of a valid file decodes or fails cleanly.
  const auto full = GifBuilder(7, 5)
                        .GlobalTable(Grey(16))
                        .Control(2)
                        .Image(7, 5, Ramp(35, 16), 4, {}, true)
                        .Trailer()
                        .Bytes();
  // n runs from 0 to the full length, so every cut point is decoded, including empty input; only
  // the ones that load are checked.
  for (size_t n = 0; n <= full.size(); ++n) {
    GifImage part = GifImage::FromMemory(full.data(), n);
    if (part.IsLoaded()) {
      EXPECT_EQ(part.Width(), 7);
    }
  }
  // Many empty extension sub-blocks and a lone terminator.
  std::vector<uint8_t> endless = GifBuilder(1, 1).Bytes();
  endless.insert(endless.end(), {0x21, 0x01});
  endless.insert(endless.end(), 100000, 0x01);
  GifImage none = Decode(endless);
  EXPECT_FALSE(none.IsLoaded());
}

}  // namespace
}  // namespace tolvik
