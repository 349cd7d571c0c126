#include "media/video_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/annexb.h"
#include "media/decode_stage.h"
#include "media/test_clip.h"
#include "media/tile_picture.h"

namespace tolvik {
namespace {

using testing::HaveFfmpeg;
using testing::MakeClip;
using testing::PictureMd5;
using testing::ReadFileBytes;
using testing::ReferenceMd5;
using testing::TempFolder;

class VideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  }

  std::vector<std::vector<uint8_t>> Units(const std::string& clip) {
    bytes_ = ReadFileBytes(clip);
    std::vector<std::vector<uint8_t>> units;
    for (const AccessUnitSpan& span : SplitAccessUnits(bytes_.data(), bytes_.size())) {
      units.emplace_back(bytes_.begin() + span.offset, bytes_.begin() + span.offset + span.length);
    }
    return units;
  }

  TempFolder folder_;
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
    EXPECT_EQ(decoder.PictureUnitsBack(), 0);
    got.push_back(PictureMd5(decoder.Picture()));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(decoder.PictureWidth(), 352);
  EXPECT_EQ(decoder.PictureHeight(), 288);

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
  EXPECT_TRUE(decoder.IsOpen());  // no picture is no fault: the decoder stays open
  ASSERT_EQ(decoder.DecodePicture(keyFrame.data(), static_cast<int>(keyFrame.size())), 1);
  ASSERT_TRUE(decoder.HasPicture());
  EXPECT_EQ(PictureMd5(decoder.Picture()), expected[0]);
  for (size_t i = 1; i < units.size(); ++i) {
    ASSERT_EQ(decoder.DecodePicture(units[i].data(), static_cast<int>(units[i].size())), 1);
    ASSERT_TRUE(decoder.HasPicture()) << i;
    EXPECT_EQ(PictureMd5(decoder.Picture()), expected[i]);
  }
}

// B-frames: the decoder holds back no more pictures than the stream's reorder
// depth, hands every picture out once and in display order, and says how many
// units ago the unit of each picture came.
TEST_F(VideoDecoderTest, BFramePicturesComeOutInDisplayOrder) {
  struct Case {
    const char* name;
    const char* options;
    int maxHeldBack;
  } cases[] = {{"bf1", "-bf 1 -b-pyramid none", 1},
               {"bf2", "-bf 2 -b-pyramid none -profile:v main", 2},
               {"bf3-pyramid", "-bf 3 -b-pyramid normal", 3}};
  for (const Case& c : cases) {
    const std::string clip = folder_.Path() + "/" + c.name + ".h264";
    ASSERT_TRUE(MakeClip(clip, 176, 144, 30, c.options)) << c.name;
    const std::vector<std::string> expected = ReferenceMd5(clip);
    const auto units = Units(clip);
    ASSERT_EQ(units.size(), 30u) << c.name;
    CVideoDecoder decoder;
    std::vector<std::string> got;
    int heldBack = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      ASSERT_EQ(decoder.DecodePicture(units[i].data(), static_cast<int>(units[i].size())), 1);
      if (!decoder.HasPicture()) {
        EXPECT_TRUE(got.empty()) << c.name << ": a gap after unit " << i;
        ++heldBack;
        continue;
      }
      EXPECT_LE(decoder.PictureUnitsBack(), heldBack) << c.name << " unit " << i;
      got.push_back(PictureMd5(decoder.Picture()));
    }
    EXPECT_GE(heldBack, 1) << c.name;
    EXPECT_LE(heldBack, c.maxHeldBack) << c.name;
    ASSERT_EQ(got.size(), units.size() - static_cast<size_t>(heldBack)) << c.name;
    EXPECT_EQ(got, std::vector<std::string>(expected.begin(), expected.begin() + got.size()))
        << c.name;
  }
}

namespace {
size_t ThreadsOfProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

class NullConsumer : public PictureConsumer {
 public:
  void OnFrame(const DecodedFrame&) override {}
};
}  // namespace

// A wall tile's stream decodes on its play thread alone: sixteen tiles would
// otherwise keep two or more idle decoder threads each. A single view keeps
// the library's own choice.
TEST_F(VideoDecoderTest, TileStreamsDecodeWithoutHelperThreads) {
  const std::string clip = folder_.Path() + "/tile.h264";
  ASSERT_TRUE(MakeClip(clip, 176, 144, 3));
  const auto units = Units(clip);
  SystemPacket stream;
  stream.codec = VideoCodec::kH264;
  auto threadsAdded = [&](PictureConsumer& consumer) {
    DecodeStage stage(consumer);
    stage.StartStream(stream);
    const size_t before = ThreadsOfProcess();
    for (const auto& unit : units) {
      stage.PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
    }
    EXPECT_TRUE(stage.Decoder().HasPicture());
    return ThreadsOfProcess() - before;
  };
  TilePicture tile(88, 72);
  EXPECT_EQ(threadsAdded(tile), 0u);
  EXPECT_EQ(tile.Copy(nullptr).pictures, units.size());
  // Each picture carries the arrival of its frame's last byte.
  DecodeStage stage(tile);
  stage.StartStream(stream);
  for (size_t i = 0; i < units.size(); ++i) {
    FrameUnit unit{units[i].data(), static_cast<int>(units[i].size()), 0, nullptr};
    unit.arrivalUs = 5000 + static_cast<int64_t>(i);
    stage.PresentFrame(unit);
    EXPECT_EQ(tile.Copy(nullptr).arrivalUs, unit.arrivalUs);
  }
  if (std::thread::hardware_concurrency() > 1) {
    NullConsumer view;
    EXPECT_GT(threadsAdded(view), 0u) << "the library's choice uses helper threads here";
  }
}

// A tile that keeps the aspect ratio draws the picture centred with black
// bands, its rows at the tile's stride; when the stream's shape changes, the
// new bands are black in both of the tile's buffers, not the old picture.
TEST_F(VideoDecoderTest, KeepAspectTileCentresThePictureBetweenBlackBands) {
  const std::string square = folder_.Path() + "/square.h264";
  const std::string wide = folder_.Path() + "/wide.h264";
  ASSERT_TRUE(MakeClip(square, 352, 288, 3));
  ASSERT_TRUE(MakeClip(wide, 128, 32, 3));
  TilePicture tile(120, 60, {}, TileFit::kKeepAspect);
  SystemPacket stream;
  stream.codec = VideoCodec::kH264;
  // Every pixel outside `inside` is black, and most inside are not.
  auto expectPictureIn = [&](const PictureRect& inside, const char* what) {
    std::vector<uint16_t> pixels;
    ASSERT_TRUE(tile.Copy(&pixels).hasPicture) << what;
    ASSERT_EQ(pixels.size(), 120u * 60u) << what;
    int lit = 0, stray = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 120; ++x) {
        const bool in = x >= inside.left && x < inside.left + inside.width && y >= inside.top &&
                        y < inside.top + inside.height;
        const bool black = pixels[static_cast<size_t>(y) * 120 + x] == 0;
        if (in && !black) ++lit;
        if (!in && !black) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << what << ": pixels outside the picture's rectangle";
    EXPECT_GT(lit, inside.width * inside.height / 2) << what;
  };
  for (const auto& [clip, inside] : {std::pair{square, PictureRect{23, 0, 73, 60}},
                                     std::pair{wide, PictureRect{0, 15, 120, 30}}}) {
    DecodeStage stage(tile);
    stage.StartStream(stream);
    for (const auto& unit : Units(clip)) {
      stage.PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
      expectPictureIn(inside, clip.c_str());
    }
  }
}

// A 32-bit tile (the desktop window's) holds exactly the RGB565 tile's
// pixels widened, bands included, after a change of the stream's shape too;
// a picture a reader shares is never written again while it holds it.
TEST_F(VideoDecoderTest, Rgb32TileWidensTheRgb565TileAndKeepsSharedPicturesWhole) {
  const std::string square = folder_.Path() + "/square32.h264";
  const std::string wide = folder_.Path() + "/wide32.h264";
  ASSERT_TRUE(MakeClip(square, 352, 288, 4));
  ASSERT_TRUE(MakeClip(wide, 128, 32, 3));
  TilePicture narrow(121, 61, {}, TileFit::kKeepAspect);
  TilePicture wide32(121, 61, {}, TileFit::kKeepAspect, TilePixels::kRgb32);
  SystemPacket stream;
  stream.codec = VideoCodec::kH264;
  std::shared_ptr<const TileRgb32> held;
  std::vector<uint32_t> heldPixels;
  for (const std::string& clip : {square, wide}) {
    DecodeStage stageNarrow(narrow);
    DecodeStage stageWide(wide32);
    stageNarrow.StartStream(stream);
    stageWide.StartStream(stream);
    for (const auto& unit : Units(clip)) {
      stageNarrow.PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
      stageWide.PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
      std::vector<uint16_t> expected, narrowed;
      ASSERT_TRUE(narrow.Copy(&expected).hasPicture);
      std::shared_ptr<const TileRgb32> shared;
      ASSERT_TRUE(wide32.Share(&shared).hasPicture);
      ASSERT_TRUE(shared);
      ASSERT_EQ(shared->pixels.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(shared->pixels[i], WidenRgb565(expected[i])) << clip << " pixel " << i;
      }
      wide32.Copy(&narrowed);
      EXPECT_EQ(narrowed, expected) << clip;
      if (!held) {
        held = shared;
        heldPixels = shared->pixels;
      }
    }
  }
  EXPECT_EQ(held->pixels, heldPixels) << "a shared picture was written while a reader held it";
  TilePicture empty(8, 8, {}, TileFit::kStretch, TilePixels::kRgb32);
  std::shared_ptr<const TileRgb32> none;
  EXPECT_FALSE(empty.Share(&none).hasPicture);
  EXPECT_FALSE(none);
}

// A zoomed 32-bit tile converts only the part shown, straight to its size:
// the pixels are the reference conversion of the whole picture, cropped and
// enlarged by nearest pixel (here each source pixel 2 x 2), the inset is the
// whole picture by nearest pixel, a crop changed between pictures is made
// again from the kept picture, and the copy (snapshots) stays the whole,
// exact picture.
TEST_F(VideoDecoderTest, CroppedTileIsTheReferenceCroppedAndItsCopyStaysWhole) {
  const std::string clip = folder_.Path() + "/crop.h264";
  ASSERT_TRUE(MakeClip(clip, 352, 288, 3));
  TilePicture reference(352, 288);  // the whole conversion at the picture's size
  TilePicture whole(176, 144, {}, TileFit::kKeepAspect);
  TilePicture cropped(176, 144, {}, TileFit::kKeepAspect, TilePixels::kRgb32);
  const PictureCrop crop{0.25, 0.5, 0.25, 0.25};
  cropped.SetCrop(crop, 44, 36);
  SystemPacket stream;
  stream.codec = VideoCodec::kH264;
  DecodeStage stageReference(reference), stageWhole(whole), stageCropped(cropped);
  for (DecodeStage* stage : {&stageReference, &stageWhole, &stageCropped}) stage->StartStream(stream);
  // The expected pixels of `part` (x and y in eighths) at 2x.
  auto expectCrop = [](const std::vector<uint16_t>& source, const TileRgb32& picture, int left,
                       int top) {
    for (int y = 0; y < 144; ++y) {
      for (int x = 0; x < 176; ++x) {
        ASSERT_EQ(picture.pixels[y * 176 + x],
                  WidenRgb565(source[(top + y / 2) * 352 + left + x / 2]))
            << x << "," << y;
      }
    }
  };
  for (const auto& unit : Units(clip)) {
    for (DecodeStage* stage : {&stageReference, &stageWhole, &stageCropped})
      stage->PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
    std::vector<uint16_t> source, expectedWhole, copied;
    ASSERT_TRUE(reference.Copy(&source).hasPicture);
    ASSERT_TRUE(whole.Copy(&expectedWhole).hasPicture);
    std::shared_ptr<const TileRgb32> shown;
    ASSERT_TRUE(cropped.Share(&shown).hasPicture);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->crop, crop);
    expectCrop(source, *shown, 88, 144);
    ASSERT_EQ(shown->insetWidth, 44);
    ASSERT_EQ(shown->insetHeight, 36);
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 44; ++x)
        ASSERT_EQ(shown->inset[y * 44 + x], WidenRgb565(source[(8 * y + 4) * 352 + 8 * x + 4]));
    }
    cropped.Copy(&copied);
    EXPECT_EQ(copied, expectedWhole);
    // Panned to the top left corner, and back to the whole picture.
    const auto panned = cropped.Render(PictureCrop{0, 0, 0.25, 0.25}, 44, 36);
    ASSERT_TRUE(panned);
    expectCrop(source, *panned, 0, 0);
    const auto unzoomed = cropped.Render(PictureCrop{}, 0, 0);
    ASSERT_TRUE(unzoomed);
    ASSERT_EQ(unzoomed->pixels.size(), expectedWhole.size());
    for (size_t i = 0; i < expectedWhole.size(); ++i)
      ASSERT_EQ(unzoomed->pixels[i], WidenRgb565(expectedWhole[i])) << i;
  }
  // Unzoomed again: whole pictures, and nothing kept to make crops from.
  cropped.SetCrop(PictureCrop{}, 0, 0);
  const auto units = Units(clip);
  stageCropped.PresentFrame(units[0].data(), static_cast<int>(units[0].size()), 0);
  std::shared_ptr<const TileRgb32> shown;
  ASSERT_TRUE(cropped.Share(&shown).hasPicture);
  EXPECT_TRUE(shown->crop.Whole());
  EXPECT_FALSE(cropped.Render(PictureCrop{0, 0, 0.5, 0.5}, 10, 10));
}

// The play thread makes cropped pictures while another thread makes crops
// again and copies the whole picture: what a reader holds is never written.
TEST_F(VideoDecoderTest, CroppedTileServesReadersWhileThePlayThreadWrites) {
  const std::string clip = folder_.Path() + "/crop-threads.h264";
  ASSERT_TRUE(MakeClip(clip, 352, 288, 6));
  const auto units = Units(clip);
  TilePicture cropped(176, 144, {}, TileFit::kKeepAspect, TilePixels::kRgb32);
  cropped.SetCrop(PictureCrop{0.5, 0.5, 0.5, 0.5}, 22, 18);
  std::atomic<bool> done{false};
  std::thread play([&] {
    SystemPacket stream;
    stream.codec = VideoCodec::kH264;
    DecodeStage stage(cropped);
    stage.StartStream(stream);
    for (int round = 0; round < 8; ++round) {
      for (const auto& unit : units) stage.PresentFrame(unit.data(), static_cast<int>(unit.size()), 0);
    }
    done.store(true);
  });
  int reads = 0;
  while (!done.load() || reads == 0) {
    std::vector<uint16_t> whole;
    if (!cropped.Copy(&whole).hasPicture) continue;
    EXPECT_EQ(whole.size(), 176u * 144u);
    const auto again = cropped.Render(PictureCrop{0, 0, 0.25, 0.25}, 22, 18);
    if (again) {
      const std::vector<uint32_t> before = again->pixels;
      std::this_thread::yield();
      EXPECT_EQ(again->pixels, before);
    }
    ++reads;
  }
  play.join();
  EXPECT_GT(reads, 0);
}

TEST_F(VideoDecoderTest, GeometryMovesOnOpenAndOnANewSizeOnly) {
  const std::string clip = folder_.Path() + "/short.h264";
  ASSERT_TRUE(MakeClip(clip, 352, 280, 5));
  const auto units = Units(clip);
  CVideoDecoder decoder;
  const uint32_t before = decoder.GeometryChanges();
  ASSERT_EQ(decoder.DecodePicture(units[0].data(), static_cast<int>(units[0].size())), 1);
  EXPECT_EQ(decoder.PictureHeight(), 280);
  EXPECT_EQ(decoder.GeometryChanges(), before + 2);  // the open and the new size
  for (size_t i = 1; i < units.size(); ++i) {
    decoder.DecodePicture(units[i].data(), static_cast<int>(units[i].size()));
  }
  EXPECT_EQ(decoder.GeometryChanges(), before + 2);
  decoder.CloseForNewStream();
  EXPECT_EQ(decoder.PictureWidth(), 0) << "a new stream starts without a size";
}

TEST_F(VideoDecoderTest, NoOutputDecodesOnlyAndBrokenDataRecovers) {
  const std::string clip = folder_.Path() + "/only.h264";
  ASSERT_TRUE(MakeClip(clip, 176, 144, 13));
  const auto units = Units(clip);
  ASSERT_EQ(units.size(), 13u);
  CVideoDecoder decoder;
  EXPECT_EQ(decoder.Decode(units[0].data(), nullptr, static_cast<int>(units[0].size())), 1);
  EXPECT_TRUE(decoder.IsOpen());
  EXPECT_EQ(decoder.PictureWidth(), 0);  // nothing converted or measured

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

// The codecs and picture formats cameras send: 8-bit 4:2:0 keeps the table
// converter, every other format goes through libswscale with the same colour
// rule (BT.601 over full-range levels); each picture is ffmpeg's own decode
// converted by that rule, within the table converter's rounding.
TEST_F(VideoDecoderTest, CodecsAndPictureFormatsMatchFfmpegsPictures) {
  struct Case {
    const char* name;
    const char* encode;
    const char* format;  // ffmpeg's raw format of the file
    AVCodecID parser;
    VideoCodec codec;
    bool tablePath;  // 8-bit 4:2:0: planes handed out
  } cases[] = {
      {"h264-420", "-c:v libx264 -bf 0 -pix_fmt yuv420p", "h264", AV_CODEC_ID_H264,
       VideoCodec::kH264, true},
      {"h264-422", "-c:v libx264 -bf 0 -pix_fmt yuv422p", "h264", AV_CODEC_ID_H264,
       VideoCodec::kH264, false},
      {"h264-10bit", "-c:v libx264 -bf 0 -pix_fmt yuv420p10le", "h264", AV_CODEC_ID_H264,
       VideoCodec::kH264, false},
      {"h265", "-c:v libx265 -x265-params log-level=none:bframes=0 -pix_fmt yuv420p", "hevc",
       AV_CODEC_ID_HEVC, VideoCodec::kH265, true},
      {"h265-10bit", "-c:v libx265 -x265-params log-level=none:bframes=0 -pix_fmt yuv420p10le",
       "hevc", AV_CODEC_ID_HEVC, VideoCodec::kH265, false},
      {"mjpeg-422", "-c:v mjpeg -pix_fmt yuvj422p", "mjpeg", AV_CODEC_ID_MJPEG, VideoCodec::kMjpeg,
       false},
  };
  constexpr int kWidth = 176, kHeight = 144, kFrames = 6;
  for (const Case& c : cases) {
    const std::string clip = folder_.Path() + "/" + c.name + "." + c.format;
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
        "-frames:v " + std::to_string(kFrames) + " " + c.encode + " -f " + c.format + " '" + clip +
        "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
    const auto units = testing::ParseUnits(c.parser, ReadFileBytes(clip));
    ASSERT_EQ(units.size(), static_cast<size_t>(kFrames)) << c.name;
    const auto expected =
        testing::ReferenceRgb565(clip, std::string("-f ") + c.format, kWidth, kHeight,
                                 "scale=in_range=full:in_color_matrix=bt601");
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames)) << c.name;
    CVideoDecoder decoder;
    decoder.SetCodec(c.codec);
    size_t pictures = 0;
    for (const auto& unit : units) {
      ASSERT_EQ(decoder.DecodePicture(unit.data(), static_cast<int>(unit.size())), 1) << c.name;
      ASSERT_TRUE(decoder.HasPicture()) << c.name << ": each unit gives its picture at once";
      EXPECT_EQ(decoder.Picture().IsValid(), c.tablePath) << c.name;
      EXPECT_EQ(decoder.Picture().width, kWidth) << c.name;
      Rgb565Image image;
      ASSERT_TRUE(decoder.ConvertPicture(image)) << c.name;
      ASSERT_EQ(image.Width(), kWidth);
      ASSERT_EQ(image.Height(), kHeight);
      const double difference = testing::MeanRgb565Difference(
          image.Data(), expected[pictures].data(), static_cast<size_t>(kWidth) * kHeight);
      // The table reads six bits of each of Y, U and V; libswscale all eight.
      EXPECT_LT(difference, c.tablePath ? 7.0 : 3.0) << c.name << " picture " << pictures;
      ++pictures;
    }
  }
}

}  // namespace
}  // namespace tolvik
