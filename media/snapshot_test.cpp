/*
 * Checks the RGB565 expansion, the snapshot file name, the round trip of a stored picture through
 * a JPEG decoder, how failures are reported, and CompressJpeg's buffer growth and rejected input.
 * JPEG streams are decoded in memory with libjpeg, which turns decoder errors into a failed result
 * rather than an exit. Every test writes into its own TempFolder.
 */
#include "media/snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "media/jpeg_compressor.h"
#include "platform/image.h"
#include "media/test_clip.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;
};

// The error manager must be the first member: libjpeg keeps a pointer to it, and ReadErrorExit
// casts that pointer back to ReadErrors to reach the jump buffer.
struct ReadErrors {
  jpeg_error_mgr standard;
  std::jmp_buf back;
};

// libjpeg's default error_exit ends the process. Jumping back lets DecodeJpeg report ok = false
// instead.
void ReadErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ReadErrors*>(info->err)->back, 1);
}

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes) {
  DecodedJpeg result;
  jpeg_decompress_struct info{};
  ReadErrors errors;
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = ReadErrorExit;
  // setjmp returns 0 when first called and nonzero when ReadErrorExit jumps back. The decompressor
  // is then destroyed before returning.
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    result.ok = false;
    return result;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  result.width = static_cast<int>(info.output_width);
  result.height = static_cast<int>(info.output_height);
  result.components = info.output_components;
  result.pixels.resize(static_cast<size_t>(result.width) * result.height * result.components);
  // Reads one scanline per call into its own row offset in pixels.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.pixels.data() +
                   static_cast<size_t>(info.output_scanline) * result.width * result.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  result.ok = true;
  return result;
}

TEST(Rgb565ToRgb24Test, ExpandsEachChannel) {
  const uint16_t src[4] = {0xFFFF, 0x0000, 0xF800, 0x8410};
  uint8_t rgb[12];
  // The last pixel, 0x8410, has fields 16, 32 and 16, which expand to 131, 129 and 131.
  Rgb565ToRgb24(src, rgb, 4, 1, true, false);
  EXPECT_EQ((std::vector<uint8_t>(rgb, rgb + 12)),
            (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 0, 0, 131, 129, 131}));
  // Blue first, bottom up.
  const uint16_t column[2] = {0xF800, 0x001F};
  uint8_t bgr[6];
  // bottomUp puts the blue pixel in the first output row. Blue-first order writes it as 255,0,0,
  // and the red pixel becomes 0,0,255.
  Rgb565ToRgb24(column, bgr, 1, 2, false, true);
  EXPECT_EQ((std::vector<uint8_t>(bgr, bgr + 6)), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
}

TEST(SnapshotTest, FileNameHasNoPadding) {
  SnapshotTime time{2010, 7, 23, 5, 23, 20, 123};
  EXPECT_EQ(SnapshotFileName("/app", time), "/app/photo/2010-7-23-5-23-20-123.jpg");
}

TEST(SnapshotTest, StoredPictureDecodesBackToItsSource) {
  TempFolder folder;
  const int width = 352, height = 288;
  std::vector<uint16_t> picture(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red follows x and green follows y while blue stays at 96, so every pixel differs and
      // misplaced rows or swapped channels would show.
      picture[y * width + x] = PackRgb565(static_cast<uint8_t>(x * 255 / width),
                                          static_cast<uint8_t>(y * 255 / height), 96);
    }
  }
  SnapshotTime time{2026, 12, 12, 21, 5, 9, 7};
  const std::string path = TakeSnapshotAt(picture.data(), width, height, folder.Path(), time);
  ASSERT_EQ(path, folder.Path() + "/photo/2026-12-12-21-5-9-7.jpg");
  const DecodedJpeg jpeg = DecodeJpeg(ReadFileBytes(path));
  ASSERT_TRUE(jpeg.ok);
  ASSERT_EQ(jpeg.width, width);
  ASSERT_EQ(jpeg.height, height);
  ASSERT_EQ(jpeg.components, 3);
  std::vector<uint8_t> source(static_cast<size_t>(width) * height * 3);
  Rgb565ToRgb24(picture.data(), source.data(), width, height, true, false);
  long total = 0;
  int worst = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const int difference = std::abs(int(source[i]) - int(jpeg.pixels[i]));
    total += difference;
    worst = std::max(worst, difference);
  }
  // The limits allow for JPEG loss: a mean absolute error under 2 per byte and no byte off by 24
  // or more.
  EXPECT_LT(static_cast<double>(total) / source.size(), 2.0);
  EXPECT_LT(worst, 24);

  // The same millisecond gives the same name: the second file replaces the first.
  std::vector<uint16_t> black(picture.size(), 0);
  // The same time gives the same name; the file is truncated and rewritten, so the photo folder
  // still holds one file.
  EXPECT_EQ(TakeSnapshotAt(black.data(), width, height, folder.Path(), time), path);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "/photo"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SnapshotTest, FolderThatCannotBeMadeIsLogged) {
  TempFolder folder;
  // The log is opened in the temp folder so its line can be read back afterwards.
  ASSERT_EQ(GetLog().Open(LogCreation::kCreateAlways, folder.Path()), 1);
  const uint16_t pixels[4] = {};
  // TakeSnapshotAt adds "/photo", so the folder to make is .../missing/app/photo. Its parents do
  // not exist, so mkdir fails.
  EXPECT_EQ(TakeSnapshotAt(pixels, 2, 2, folder.Path() + "/missing/app", SnapshotTime{}), "");
  const std::string logPath = GetLog().FilePath();
  // The log is closed before its file is read.
  GetLog().Close();
  const std::vector<uint8_t> log = ReadFileBytes(logPath);
  EXPECT_NE(std::string(log.begin(), log.end()).find("TakeSnapshot cannot create folder"),
            std::string::npos);
}

TEST(CompressJpegTest, GrowsPastASmallBufferAndRejectsEmptyInput) {
  std::mt19937 random(3);
  std::vector<uint8_t> noise(8 * 8 * 3);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  // 192 bytes of noise at quality 100 need more than 192 bytes of JPEG, so CompressJpeg must grow
  // output. size then holds the stream length, and the resize trims to it.
  std::vector<uint8_t> output(noise.size(), 0);  // smaller than any JPEG stream
  size_t size = 0;
  ASSERT_EQ(CompressJpeg(noise.data(), output, size, 8, 8, 1, 100), 1);
  EXPECT_GT(size, noise.size());
  output.resize(size);
  const DecodedJpeg colour = DecodeJpeg(output);
  EXPECT_TRUE(colour.ok);
  EXPECT_EQ(colour.components, 3);

  std::vector<uint8_t> grey(16 * 4, 200);
  std::vector<uint8_t> greyOut;
  // With 0, the input is one byte per pixel (16*4 = 64 bytes), and the decoder sees one component.
  ASSERT_EQ(CompressJpeg(grey.data(), greyOut, size, 16, 4, 0, kSnapshotQuality), 1);
  const DecodedJpeg decodedGrey = DecodeJpeg(greyOut);
  ASSERT_TRUE(decodedGrey.ok);
  EXPECT_EQ(decodedGrey.components, 1);
  EXPECT_NEAR(decodedGrey.pixels[10], 200, 2);

  // The zero-width call must also leave size at 0.
  EXPECT_EQ(CompressJpeg(nullptr, greyOut, size, 16, 4, 0, 80), 0);
  EXPECT_EQ(CompressJpeg(grey.data(), greyOut, size, 0, 4, 0, 80), 0);
  EXPECT_EQ(size, 0u);
}

TEST(SnapshotTest, WriteSnapshotSaysWhyNothingWasStored) {
  TempFolder folder;
  const uint16_t pixels[4] = {};
  const SnapshotTime time{2026, 1, 2, 3, 4, 5, 6};
  const SnapshotResult stored = WriteSnapshot(pixels, 2, 2, folder.Path() + "/shots", time);
  EXPECT_EQ(stored.failure, SnapshotFailure::kNone);
  EXPECT_EQ(stored.path, folder.Path() + "/shots/2026-1-2-3-4-5-6.jpg");

  // The parent "a" is missing, and mkdir makes only "b", hence ENOENT.
  const SnapshotResult noFolder = WriteSnapshot(pixels, 2, 2, folder.Path() + "/a/b", time);
  EXPECT_EQ(noFolder.failure, SnapshotFailure::kCannotCreateFolder);
  EXPECT_EQ(noFolder.error, ENOENT);
  EXPECT_TRUE(noFolder.path.empty());

  // A file where the folder should be: the picture cannot be created in it.
  const SnapshotResult notFolder = WriteSnapshot(pixels, 2, 2, stored.path, time);
  EXPECT_EQ(notFolder.failure, SnapshotFailure::kCannotWriteFile);
  EXPECT_EQ(notFolder.error, ENOTDIR);

  // A null picture fails only after the folder check, which passes here because "shots" already
  // exists.
  EXPECT_EQ(WriteSnapshot(nullptr, 0, 0, folder.Path() + "/shots", time).failure,
            SnapshotFailure::kNoPicture);
}

}  // namespace
}  // namespace tolvik
