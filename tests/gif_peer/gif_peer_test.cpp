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

#include "ui/gif_image.h"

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

    const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap
                                                         : peer.gif->SColorMap;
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
