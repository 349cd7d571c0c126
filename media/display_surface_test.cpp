/*
 * Checks which files FrameBuffer::Open accepts and when DisplaySurface writes into them, using
 * zero-filled regular files in a temporary folder as the device.
 */
#include "media/display_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "media/test_clip.h"
#include "platform/framebuffer.h"

namespace tolvik {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// Writes `bytes` zero bytes.
std::string MakeFile(const std::string& folder, const std::string& name, size_t bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << std::string(bytes, '\0');
  return path;
}

TEST(FrameBufferTest, AcceptsOnlyWhatFitsTheScreen) {
  TempFolder folder;
  // 320 x 480 x 2 = 307200 bytes: exactly one 16-bit screen, hence a stride of 640.
  const std::string good = MakeFile(folder.Path(), "fb", 320 * 480 * 2);
  std::string reason;
  auto fb = FrameBuffer::Open(good, 320, 480, &reason);
  ASSERT_NE(fb, nullptr) << reason;
  EXPECT_EQ(fb->Stride(), 640);
  // 480 x 321 x 2 = 308160 bytes, more than the file holds.
  EXPECT_EQ(FrameBuffer::Open(good, 480, 320 + 1, &reason), nullptr);
  EXPECT_EQ(FrameBuffer::Open(folder.Path() + "/none", 320, 480, &reason), nullptr);
  EXPECT_EQ(FrameBuffer::Open("/dev/null", 320, 480, &reason), nullptr);
  // reason holds the message of the last failed Open, the one for /dev/null.
  EXPECT_EQ(reason, "not a framebuffer device");
}

TEST(DisplaySurfaceTest, CopiesOnlyInFullScreen) {
  TempFolder folder;
  const std::string path = MakeFile(folder.Path(), "fb", 320 * 480 * 2);
  FixedScreenMetrics screen(320, 480);
  DisplaySurface surface(screen);
  EXPECT_EQ(surface.Draw(nullptr), 0);  // no frame buffer yet
  ASSERT_EQ(surface.Open(nullptr, path), 1);
  EXPECT_EQ(surface.BitsPerPixel(), 16);
  EXPECT_EQ(surface.SetFullScreen(true), 0);  // source size unknown
  surface.SetSourceSize(352, 288);
  EXPECT_EQ(surface.SetFullScreen(false), 1);

  std::vector<uint16_t> picture(320 * 480);
  // The wrapping i * 31 pattern differs from pixel to pixel, so a row copied to the wrong place
  // fails the memcmp.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 31);
  EXPECT_EQ(surface.Draw(picture.data()), 1);
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  // Not full screen: Draw returns 1 but the file stays all zeros.
  EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));

  surface.SetFullScreen(true);
  EXPECT_EQ(surface.Draw(picture.data()), 1);
  bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), picture.size() * 2);
  // The stride equals the row width here, so the file bytes match the packed picture exactly.
  EXPECT_EQ(std::memcmp(bytes.data(), picture.data(), bytes.size()), 0);
}

TEST(DisplaySurfaceTest, WrongSizedDeviceMeansNoFrameBuffer) {
  TempFolder folder;
  // 240 x 320 x 2 = 153600 bytes, half of what a 320 x 480 screen needs.
  const std::string path = MakeFile(folder.Path(), "fb", 240 * 320 * 2);
  FixedScreenMetrics screen(320, 480);
  DisplaySurface surface(screen);
  EXPECT_EQ(surface.Open(nullptr, path), 0);
  EXPECT_FALSE(surface.HasFrameBuffer());
  EXPECT_EQ(surface.BitsPerPixel(), 0);
}

}  // namespace
}  // namespace tolvik
