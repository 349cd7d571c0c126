#include "media/picture_damage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/decode_stage.h"
#include "media/recovery_point.h"
#include "media/test_clip.h"

namespace tolvik {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

TEST(RecoveryPointTest, ClassifiesUnitsByTheirNalTypes) {
  struct Case {
    const char* what;
    VideoCodec codec;
    std::vector<uint8_t> unit;
    bool afresh;
    bool cra;
    bool rasl;
    int recoveryFrames;
  } cases[] = {
      {"h264 idr after sps and pps", VideoCodec::kH264,
       Bytes({0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 0x88}), true, false,
       false, -1},
      {"h264 p slice", VideoCodec::kH264, Bytes({0, 0, 0, 1, 0x41, 0x9A}), false, false, false, -1},
      {"h264 recovery point 0", VideoCodec::kH264,
       Bytes({0, 0, 0, 1, 0x06, 0x06, 0x01, 0xC0, 0x80, 0, 0, 0, 1, 0x41, 0x9A}), false, false,
       false, 0},
      {"h264 recovery point 2 after another sei", VideoCodec::kH264,
       Bytes({0, 0, 0, 1, 0x06, 0x05, 0x01, 0x00, 0x06, 0x01, 0x70, 0x80, 0, 0, 1, 0x41}), false,
       false, false, 2},
      {"h264 sei cut short", VideoCodec::kH264, Bytes({0, 0, 0, 1, 0x06, 0x06, 0x05, 0xC0}), false,
       false, false, -1},
      {"h265 idr", VideoCodec::kH265, Bytes({0, 0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x26, 0x01}), true,
       false, false, -1},
      {"h265 cra", VideoCodec::kH265, Bytes({0, 0, 1, 0x2A, 0x01}), true, true, false, -1},
      {"h265 rasl", VideoCodec::kH265, Bytes({0, 0, 1, 0x10, 0x01}), false, false, true, -1},
      {"h265 trailing", VideoCodec::kH265, Bytes({0, 0, 1, 0x02, 0x01}), false, false, false, -1},
      {"jpeg", VideoCodec::kMjpeg, Bytes({0xFF, 0xD8}), true, false, false, -1},
      {"empty", VideoCodec::kH264, Bytes({}), false, false, false, -1},
  };
  for (const Case& c : cases) {
    const UnitRecovery unit =
        ClassifyUnit(c.codec, c.unit.data(), static_cast<int>(c.unit.size()));
    EXPECT_EQ(unit.startsAfresh, c.afresh) << c.what;
    EXPECT_EQ(unit.cleanRandomAccess, c.cra) << c.what;
    EXPECT_EQ(unit.skippedLeading, c.rasl) << c.what;
    EXPECT_EQ(unit.recoveryFrames, c.recoveryFrames) << c.what;
  }
  // Slice layouts: the same slices give the same number, another set another.
  const auto layout = [](std::vector<uint8_t> unit) {
    return ClassifyUnit(VideoCodec::kH264, unit.data(), static_cast<int>(unit.size())).sliceLayout;
  };
  // first_mb_in_slice 0 ("1"), 0 and 5 ("00110").
  const uint64_t one = layout(Bytes({0, 0, 1, 0x65, 0x88}));
  EXPECT_NE(one, 0u);
  EXPECT_EQ(one, layout(Bytes({0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x65, 0x80})));
  EXPECT_NE(one, layout(Bytes({0, 0, 1, 0x65, 0x88, 0, 0, 1, 0x65, 0x30})));
}

// Each case is a run of units, one letter each: K starts afresh, P refers
// back, C is a CRA, R a RASL picture, 0-9 a P picture with a recovery point
// that many frames ahead; a trailing x marks the unit lost, ! makes the
// decoder report its picture damaged. Expected: one letter per unit, d for
// a damaged picture, o for an intact one. Key frames have one slice layout,
// or another with an m (a key frame that lost a slice).
TEST(PictureDamageTest, HoldsEveryPictureFromALossToTheNextRecovery) {
  struct Case {
    const char* units;
    const char* expected;
  } cases[] = {
      {"K P P P", "o o o o"},
      {"K P Kx P", "o o o o"},    // lost, but every slice is there: parameter sets or SEI
      {"K P Kmx P", "o o d d"},   // lost a slice
      {"Kx P Kx P", "d d d d"},   // no whole key frame to compare with
      {"K P Px P P K P", "o o d d d o o"},
      {"K Px P K", "o d d o"},
      {"Kx P K", "d d o"},  // a key frame that lacks data is damaged itself
      {"K P P! P K", "o o d d o"},  // the decoder's own report: that picture and what follows
      {"K Px P 0 P", "o d d o o"},
      {"K Px 2 P P P", "o d d d o o"},
      {"K Px 2x P P P K", "o d d d d d o"},  // lost again before recovering
      {"K Px C R R P", "o d o d d o"},
      {"K C R P", "o o o o"},  // RASL after a CRA is whole when nothing was lost
      {"P P", "o o"},          // a stream starts whole (the decoder waits for a key itself)
  };
  for (const Case& c : cases) {
    PictureDamage damage;
    std::string got;
    std::string units = c.units;
    size_t at = 0;
    while (at < units.size()) {
      size_t end = units.find(' ', at);
      if (end == std::string::npos) end = units.size();
      const std::string word = units.substr(at, end - at);
      UnitRecovery unit;
      const char kind = word[0];
      unit.startsAfresh = kind == 'K' || kind == 'C';
      unit.cleanRandomAccess = kind == 'C';
      unit.skippedLeading = kind == 'R';
      if (kind == 'K') unit.sliceLayout = word.find('m') != std::string::npos ? 2 : 1;
      if (kind >= '0' && kind <= '9') unit.recoveryFrames = kind - '0';
      const bool lost = word.find('x') != std::string::npos;
      bool damaged = damage.BeforeUnit(lost, unit);
      if (word.find('!') != std::string::npos) {
        damage.DecoderDamage();
        damaged = true;
      }
      if (!got.empty()) got += ' ';
      got += damaged ? 'd' : 'o';
      at = end + 1;
    }
    EXPECT_EQ(got, c.expected) << c.units;
  }
}

// The decode stage over a real clip (key frame every 12 pictures): a unit
// marked lost and the pictures after it go to OnHeldBack until the next key
// frame, and the stage counts them; a consumer that shows damaged pictures
// gets every picture through OnFrame.
TEST(PictureDamageTest, DecodeStageHoldsDamagedPicturesBack) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command line is not installed";
  testing::TempFolder folder;
  const std::string clip = folder.Path() + "/clip.h264";
  ASSERT_TRUE(testing::MakeClip(clip, 176, 144, 24));
  const auto units = testing::ParseUnits(AV_CODEC_ID_H264, testing::ReadFileBytes(clip));
  ASSERT_EQ(units.size(), 24u);
  struct Consumer : PictureConsumer {
    explicit Consumer(bool show) : show(show) {}
    void OnFrame(const DecodedFrame& frame) override {
      if (frame.decoder.HasPicture()) seen += 'o';
    }
    void OnHeldBack(const DecodedFrame&) override { seen += 'd'; }
    bool ShowsDamaged() const override { return show; }
    bool show;
    std::string seen;
  };
  for (bool show : {false, true}) {
    Consumer consumer(show);
    DecodeStage stage(consumer);
    SystemPacket stream;
    stream.live = true;
    stage.StartStream(stream);
    for (size_t i = 0; i < units.size(); ++i) {
      FrameUnit unit{units[i].data(), static_cast<int>(units[i].size()), static_cast<uint32_t>(40 * i),
                     nullptr, 0, i == 4};
      stage.PresentFrame(unit);
    }
    EXPECT_EQ(consumer.seen, show ? std::string(24, 'o')
                                  : std::string(4, 'o') + std::string(8, 'd') + std::string(12, 'o'));
    EXPECT_EQ(stage.HeldBackPictures(), show ? 0u : 8u);
  }
}

}  // namespace
}  // namespace tolvik
