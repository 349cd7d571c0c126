// Every file of the corpus decoded by the client's GIF decoder and by giflib:
// the same size, the same pixel indices, the same colour table entries, the
// same transparent index; palette entries past the table follow the client's
// own rule (white when a transparent index exists, else 0).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/skin/gif_image.h"
#include "ui/skin/gif_test_support.h"

namespace tolvik {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(GIF_PEER_CORPUS)) {
    if (entry.path().extension() == ".gif") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct PeerGif {
  GifFileType* gif = nullptr;
  explicit PeerGif(const std::string& path) {
    int error = 0;
    gif = DGifOpenFileName(path.c_str(), &error);
    if (gif && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~PeerGif() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

TEST(GifPeer, CorpusIsThere) { EXPECT_GE(CorpusFiles().size(), 15u); }

TEST(GifPeer, SameImageAsGiflib) {
  for (const fs::path& path : CorpusFiles()) {
    SCOPED_TRACE(path.filename().string());
    PeerGif peer(path.string());
    ASSERT_NE(peer.gif, nullptr);
    ASSERT_GE(peer.gif->ImageCount, 1);
    const SavedImage& first = peer.gif->SavedImages[0];
    const int width = first.ImageDesc.Width;
    const int height = first.ImageDesc.Height;

    GifImage ours(path.string());
    ASSERT_TRUE(ours.IsLoaded());
    ASSERT_EQ(ours.Width(), width);
    ASSERT_EQ(ours.Height(), height);

    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int theirs = first.RasterBits[y * width + x];
        if (ours.PixelIndex(x, y) != theirs && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(ours.PixelIndex(x, y))
                        << " against " << theirs;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);

    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    for (int i = 0; i < first.ExtensionBlockCount; ++i) {
      if (first.ExtensionBlocks[i].Function == GRAPHICS_EXT_FUNC_CODE) {
        DGifExtensionToGCB(first.ExtensionBlocks[i].ByteCount, first.ExtensionBlocks[i].Bytes,
                           &gcb);
      }
    }
    EXPECT_EQ(ours.TransparentIndex(), gcb.TransparentColor);

    const ColorMapObject* map =
        first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : peer.gif->SColorMap;
    ASSERT_NE(map, nullptr);
    bool anyWhite = false;
    for (int i = 0; i < map->ColorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      anyWhite |= c.Red == 255 && c.Green == 255 && c.Blue == 255;
      const uint8_t* e = ours.PaletteEntry(i);
      // With a full table, a transparent index and no white entry, 255 turns white on purpose.
      if (i == 255 && gcb.TransparentColor >= 0 && !anyWhite) continue;
      EXPECT_EQ(e[2], c.Red) << "entry " << i;
      EXPECT_EQ(e[1], c.Green) << "entry " << i;
      EXPECT_EQ(e[0], c.Blue) << "entry " << i;
    }
    const uint8_t tail = gcb.TransparentColor >= 0 ? 255 : 0;
    for (int i = map->ColorCount; i < 256; ++i) {
      EXPECT_EQ(ours.PaletteEntry(i)[0], tail) << "entry " << i;
    }
  }
}

// A stream without any clear code after the first, so that the table fills up
// at 4096 entries and decoding goes on with 12-bit codes ("deferred clear").
TEST(GifPeer, FullTableWithoutClearMatchesGiflib) {
  const int width = 100, height = 60, clear = 4;
  std::vector<int> codes = {clear}, widths = {3};
  std::vector<uint8_t> pixels;
  int nextFree = clear + 2, codeWidth = 3, limit = 8;
  uint32_t lcg = 12345;
  for (int i = 0; i < width * height; ++i) {
    lcg = lcg * 1103515245 + 12345;
    const int pixel = (lcg >> 16) & 3;
    pixels.push_back(static_cast<uint8_t>(pixel));
    codes.push_back(pixel);
    widths.push_back(codeWidth);
    if (i > 0 && nextFree < 4096) ++nextFree;
    if (nextFree >= limit && codeWidth < 12) {
      limit <<= 1;
      ++codeWidth;
    }
  }
  codes.push_back(clear + 1);
  widths.push_back(codeWidth);
  std::vector<uint8_t> bytes =
      test::GifBuilder(width, height)
          .GlobalTable({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}})
          .RawImage(width, height, 2, test::GifBuilder::PackCodes(codes, widths))
          .Trailer()
          .Bytes();
  const fs::path path = fs::temp_directory_path() / "look_gif_peer_full_table.gif";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  PeerGif peer(path.string());
  GifImage ours(path.string());
  fs::remove(path);
  ASSERT_NE(peer.gif, nullptr);
  ASSERT_TRUE(ours.IsLoaded());
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      mismatches += ours.PixelIndex(x, y) != peer.gif->SavedImages[0].RasterBits[y * width + x];
      mismatches += ours.PixelIndex(x, y) != pixels[y * width + x];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The same files from memory, cut at every few bytes: never a crash, and a
// picture that loads has the full size.
TEST(GifPeer, TruncatedCorpusFilesEndCleanly) {
  for (const fs::path& path : CorpusFiles()) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    GifImage whole = GifImage::FromMemory(bytes.data(), bytes.size());
    for (size_t n = 0; n < bytes.size(); n += 1 + bytes.size() / 97) {
      GifImage part = GifImage::FromMemory(bytes.data(), n);
      if (part.IsLoaded()) {
        EXPECT_EQ(part.Width(), whole.Width()) << path.filename() << " cut at " << n;
      }
    }
  }
}

}  // namespace
}  // namespace tolvik
