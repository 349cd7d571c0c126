#include "media/video_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "media/annexb.h"
#include "media/presenting_view.h"
#include "media/test_clip.h"
#include "shell/player_context.h"

namespace tolvik {
namespace {

using testing::CommandOutput;
using testing::HaveFfmpeg;
using testing::MakeClip;
using testing::ReadFileBytes;
using testing::TempFolder;

class CountingView : public PresentingView {
 public:
  void PresentFrame(const uint8_t*, int) override {}
  int OnPictureGeometry() override {
    ++calls;
    return 1;
  }
  int calls = 0;
};

std::string PictureMd5(const YuvPicture& picture) {
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  for (int row = 0; row < picture.height; ++row) {
    av_md5_update(md5, picture.y + static_cast<size_t>(row) * picture.yStride, picture.width);
  }
  for (const uint8_t* plane : {picture.u, picture.v}) {
    for (int row = 0; row < picture.height / 2; ++row) {
      av_md5_update(md5, plane + static_cast<size_t>(row) * picture.uvStride, picture.width / 2);
    }
  }
  uint8_t digest[16];
  av_md5_final(md5, digest);
  av_free(md5);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

// The per-frame checksums that the ffmpeg command line computes.
std::vector<std::string> ReferenceMd5(const std::string& clip) {
  std::vector<std::string> sums;
  std::istringstream lines(
      CommandOutput("ffmpeg -hide_banner -loglevel error -i '" + clip + "' -f framemd5 -"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string sum = line.substr(comma + 1);
    sum.erase(0, sum.find_first_not_of(' '));
    sums.push_back(sum);
  }
  return sums;
}

class VideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
    PlayerContext& context = GetPlayerContext();
    context.presentingView = &view_;
    context.pictureWidth = 0;
    context.pictureHeight = 0;
  }
  void TearDown() override { GetPlayerContext().presentingView = nullptr; }

  std::vector<std::vector<uint8_t>> Units(const std::string& clip) {
    bytes_ = ReadFileBytes(clip);
    std::vector<std::vector<uint8_t>> units;
    for (const AccessUnitSpan& span : SplitAccessUnits(bytes_.data(), bytes_.size())) {
      units.emplace_back(bytes_.begin() + span.offset, bytes_.begin() + span.offset + span.length);
    }
    return units;
  }

  TempFolder folder_;
  CountingView view_;
  std::vector<uint8_t> bytes_;
};

TEST_F(VideoDecoderTest, PicturesMatchTheReferenceChecksums) {
  const std::string clip = folder_.Path() + "/cif.h264";
  ASSERT_TRUE(MakeClip(clip, 352, 288, 15));
  const std::vector<std::string> expected = ReferenceMd5(clip);
  ASSERT_EQ(expected.size(), 15u);
  const auto units = Units(clip);
  ASSERT_EQ(units.size(), 15u);
  CVideoDecoder decoder;
  std::vector<std::string> got;
  for (const auto& unit : units) {
    ASSERT_EQ(decoder.DecodePicture(unit.data(), static_cast<int>(unit.size())), 1);
    ASSERT_TRUE(decoder.HasPicture());
    got.push_back(PictureMd5(decoder.Picture()));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(GetPlayerContext().pictureWidth.load(), 352);
  EXPECT_EQ(GetPlayerContext().pictureHeight.load(), 288);

  // The converting call fills an RGB565 picture of the decoded size.
  decoder.CloseForNewStream();
  Rgb565Image image;
  ASSERT_EQ(decoder.Decode(units[0].data(), &image, static_cast<int>(units[0].size())), 1);
  EXPECT_EQ(image.Width(), 352);
  EXPECT_EQ(image.Height(), 288);
}

TEST_F(VideoDecoderTest, ParameterSetsInTheirOwnRecordStillGivePictures) {
  const std::string clip = folder_.Path() + "/split.h264";
  ASSERT_TRUE(MakeClip(clip, 176, 144, 6));
  const std::vector<std::string> expected = ReferenceMd5(clip);
  auto units = Units(clip);
  ASSERT_GE(units.size(), 2u);
  // Move everything before the first slice of the key frame into a record of its own.
  std::vector<uint8_t> sets;
  std::vector<uint8_t> keyFrame;
  const uint8_t* p = units[0].data();
  const uint8_t* end = p + units[0].size();
  NalUnit nal;
  while (FindNalUnit(p, end, nal)) {
    auto& target = (nal.Type() == 7 || nal.Type() == 8) ? sets : keyFrame;
    target.insert(target.end(), nal.start, nal.end);
    p = nal.end;
  }
  ASSERT_FALSE(sets.empty());
  CVideoDecoder decoder;
  EXPECT_EQ(decoder.DecodePicture(sets.data(), static_cast<int>(sets.size())), 1);
  EXPECT_FALSE(decoder.HasPicture());
  EXPECT_FALSE(decoder.IsOpen());  // no picture: closed, reopens on the next unit
  ASSERT_EQ(decoder.DecodePicture(keyFrame.data(), static_cast<int>(keyFrame.size())), 1);
  ASSERT_TRUE(decoder.HasPicture());
  EXPECT_EQ(PictureMd5(decoder.Picture()), expected[0]);
  for (size_t i = 1; i < units.size(); ++i) {
    ASSERT_EQ(decoder.DecodePicture(units[i].data(), static_cast<int>(units[i].size())), 1);
    ASSERT_TRUE(decoder.HasPicture()) << i;
    EXPECT_EQ(PictureMd5(decoder.Picture()), expected[i]);
  }
}

TEST_F(VideoDecoderTest, SizeChangeIsReportedOnce) {
  const std::string clip = folder_.Path() + "/short.h264";
  ASSERT_TRUE(MakeClip(clip, 352, 280, 5));
  const auto units = Units(clip);
  PlayerContext& context = GetPlayerContext();
  context.pictureWidth = 352;  // as the stream description announced it
  context.pictureHeight = 288;
  CVideoDecoder decoder;
  ASSERT_EQ(decoder.DecodePicture(units[0].data(), static_cast<int>(units[0].size())), 1);
  EXPECT_EQ(context.pictureHeight.load(), 280);
  EXPECT_EQ(view_.calls, 2);  // once for the open, once for the new size
  for (size_t i = 1; i < units.size(); ++i) {
    decoder.DecodePicture(units[i].data(), static_cast<int>(units[i].size()));
  }
  EXPECT_EQ(view_.calls, 2);
}

TEST_F(VideoDecoderTest, NoOutputDecodesOnlyAndBrokenDataRecovers) {
  const std::string clip = folder_.Path() + "/only.h264";
  ASSERT_TRUE(MakeClip(clip, 176, 144, 13));
  const auto units = Units(clip);
  ASSERT_EQ(units.size(), 13u);
  CVideoDecoder decoder;
  EXPECT_EQ(decoder.Decode(units[0].data(), nullptr, static_cast<int>(units[0].size())), 1);
  EXPECT_TRUE(decoder.IsOpen());
  EXPECT_EQ(GetPlayerContext().pictureWidth.load(), 0);  // nothing converted or measured

  std::vector<uint8_t> garbage(500);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  garbage[0] = garbage[1] = garbage[2] = 0;
  garbage[3] = 1;
  decoder.DecodePicture(garbage.data(), static_cast<int>(garbage.size()));
  EXPECT_FALSE(decoder.HasPicture());
  // The next key frame (every 12th unit) decodes normally again.
  ASSERT_EQ(decoder.DecodePicture(units[12].data(), static_cast<int>(units[12].size())), 1);
  EXPECT_TRUE(decoder.HasPicture());
}

}  // namespace
}  // namespace tolvik
