/*
 * Tests the test pattern drawing, the channel code round trip, page selections and the pattern
 * encoder and sources, with libavcodec decoding the results to check what a viewer would see.
 * DecodeLuma is the shared helper: it feeds access units in order to an H.264 decoder, flushes it
 * at the end and keeps only the last picture's luma rows, so tests can read pixels or channel
 * codes after compression. Encoder tests build streams either through H264Encoder directly or
 * through MakePatternSource and Next, checking key frame spacing, unit size limits, B-frame delay
 * and loop replay.
 */
#include "tools/device/test_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/device/annexb.h"
#include "tools/device/bitmap_font.h"
#include "tools/device/channel_page.h"
#include "tools/device/device_wire.h"
#include "tools/device/h264_encoder.h"
#include "tools/device/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace tolvik::device {
namespace {

TEST(TestPattern, TextIsDrawnFromTheFontAtScale) {
  YuvImage image(40, 20);
  DrawText(&image, 2, 3, 2, "1", 235);
  const auto& rows = Glyph('1');
  for (int r = 0; r < kGlyphHeight * 2; ++r) {
    for (int c = 0; c < kGlyphWidth * 2; ++c) {
      // Glyph rows hold one bit per font column with the leftmost column in bit 0x10; r / 2 and c
      // / 2 map each pixel of the scale 2 drawing back to its font pixel.
      const bool on = rows[r / 2] & (0x10 >> (c / 2));
      // Unlit font pixels are expected to keep the picture's initial luma of 16, so DrawText must
      // write only lit pixels.
      EXPECT_EQ(image.y[(3 + r) * 40 + 2 + c], on ? 235 : 16) << r << "," << c;
    }
  }
  // Nothing outside the glyph's cell, and clipping at the border is safe.
  EXPECT_EQ(image.y[0], 16);
  // Placed so that the text runs past the right and bottom edges of the 40x20 picture; the call
  // must clip rather than write outside the planes.
  DrawText(&image, 35, 15, 3, "88", 200);
  // Four characters at scale 2 give 46: 12 pixels per character, with the last 2 pixels of spacing
  // left out.
  EXPECT_EQ(TextWidth("CH 3", 2), 4 * 12 - 2);
}

TEST(TestPattern, ChannelsAndFramesLookDifferent) {
  YuvImage a(352, 288), b(352, 288), c(352, 288);
  DrawTestPattern(&a, {3, 10, 1000});
  DrawTestPattern(&b, {4, 10, 1000});
  // Same channel, next frame and a clock 40 ms later, so the luma must change through the counter,
  // clock or moving block alone.
  DrawTestPattern(&c, {3, 11, 1040});
  EXPECT_NE(a.y, b.y);
  EXPECT_NE(a.u, b.u);
  EXPECT_NE(a.y, c.y);
  // 13:05:09 plus 42 ms is 47109042 ms; the milliseconds are padded to three digits.
  EXPECT_EQ(ClockText(((13 * 60 + 5) * 60 + 9) * 1000LL + 42), "13:05:09.042");
}

TEST(ChannelCode, ReadsBackEveryChannelAtEverySize) {
  // The smallest size, 60x48, leaves each of the four code cells 15 pixels wide and the strip
  // about 8 rows high.
  for (auto [w, h] : {std::pair{352, 288}, {704, 576}, {88, 72}, {60, 48}}) {
    for (int channel = 0; channel < 16; ++channel) {
      YuvImage image(w, h);
      DrawTestPattern(&image, {channel, 7, 0});
      EXPECT_EQ(ReadChannelCode(image.y.data(), w, 0, 0, w, h), channel) << w << "x" << h;
    }
    // A flat picture (a black or grey tile) has no code.
    YuvImage flat(w, h);
    // In a flat picture both sample points of every cell have the same brightness, so no cell
    // reaches the difference of 48 and the reader gives -1.
    EXPECT_EQ(ReadChannelCode(flat.y.data(), w, 0, 0, w, h), -1);
  }
}

TEST(ChannelPage, SelectionsNameCamerasOrPages) {
  struct Case {
    int selection, first, count, columns;
  } cases[] = {{0, 0, 1, 1},   {15, 15, 1, 1}, {16, 0, 4, 2}, {17, 4, 4, 2}, {18, 8, 4, 2},
               {19, 12, 4, 2}, {20, 0, 9, 3},  {21, 7, 9, 3}, {22, 0, 16, 4}};
  for (const Case& c : cases) {
    const auto page = PageForSelection(c.selection);
    ASSERT_TRUE(page) << c.selection;
    EXPECT_EQ(page->first, c.first) << c.selection;
    EXPECT_EQ(page->count, c.count) << c.selection;
    EXPECT_EQ(page->columns, c.columns) << c.selection;
  }
  // One past the last selection and negative numbers name no page.
  EXPECT_FALSE(PageForSelection(23));
  EXPECT_FALSE(PageForSelection(-1));
  EXPECT_TRUE(PageHasVideo(*PageForSelection(21), 8));  // its first cell is camera index 7
  // With 7 cameras the indices are 0-6, so a page starting at camera 7 has nothing to show.
  EXPECT_FALSE(PageHasVideo(*PageForSelection(21), 7));
  // Selection 4 is camera 4 alone, which a device with 4 cameras (indices 0-3) lacks.
  EXPECT_FALSE(PageHasVideo(*PageForSelection(4), 4));
}

// Decodes access units in order; returns the last picture's luma plane
// (tightly packed), or empty.
std::vector<uint8_t> DecodeLuma(const std::vector<AccessUnit>& units, int* width, int* height) {
  std::vector<uint8_t> luma;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Drains every picture the decoder has ready; each one replaces luma, so only the latest
  // survives. Rows are copied width bytes at a time because linesize can exceed the width.
  auto take = [&] {
    while (avcodec_receive_frame(c, frame) == 0) {
      *width = frame->width;
      *height = frame->height;
      luma.clear();
      for (int r = 0; r < frame->height; ++r)
        luma.insert(luma.end(), frame->data[0] + r * frame->linesize[0],
                    frame->data[0] + r * frame->linesize[0] + frame->width);
    }
  };
  if (avcodec_open2(c, codec, nullptr) == 0) {
    for (const AccessUnit& unit : units) {
      // On an allocation failure feeding stops, but the decoder is still flushed and drained
      // below.
      if (av_new_packet(packet, static_cast<int>(unit.data.size())) != 0) break;
      std::copy(unit.data.begin(), unit.data.end(), packet->data);
      // The send result is ignored; a unit the decoder rejects just produces no picture.
      avcodec_send_packet(c, packet);
      av_packet_unref(packet);
      take();
    }
    // A null packet puts the decoder into draining mode so it hands out pictures it still holds
    // back.
    avcodec_send_packet(c, nullptr);
    take();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  return luma;
}

TEST(PatternEncoder, EncodesDecodableLowLatencyStream) {
  av_log_set_level(AV_LOG_ERROR);
  EncoderSettings s;
  s.key_interval = 10;
  // Every unit must fit the wire's frame payload, checked per unit below.
  s.max_frame_bytes = kMaxFramePayload;
  std::string error;
  auto encoder = H264Encoder::Open(s, &error);
  ASSERT_TRUE(encoder) << error;

  YuvImage image(s.width, s.height);
  std::vector<AccessUnit> units;
  // 21 pictures at a key interval of 10 make units 0, 10 and 20 key frames.
  for (int i = 0; i < 21; ++i) {
    DrawTestPattern(&image, {5, i, 0});
    const size_t before = units.size();
    ASSERT_TRUE(encoder->Encode(image, false, &units, &error)) << error;
    EXPECT_EQ(units.size(), before + 1) << "one access unit per picture, without delay";
  }
  ASSERT_EQ(units.size(), 21u);
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].key, i % 10 == 0) << i;
    EXPECT_LE(units[i].data.size(), kMaxFramePayload);
    // A key unit must carry its own SPS and PPS so a decoder can start from it, as the decode of
    // unit 10 alone relies on.
    if (units[i].key) {
      std::vector<int> types;
      for (const NalUnit& n : FindNalUnits(units[i].data.data(), units[i].data.size()))
        types.push_back(n.type);
      EXPECT_NE(std::find(types.begin(), types.end(), kNalSps), types.end());
      EXPECT_NE(std::find(types.begin(), types.end(), kNalPps), types.end());
    }
  }

  // The key frame decodes on its own to the pattern: the colour bars (near
  // their top, away from the text) keep their brightness.
  int w = 0, h = 0;
  const std::vector<uint8_t> luma = DecodeLuma({units[10]}, &w, &h);
  ASSERT_EQ(w, 352);
  ASSERT_EQ(h, 288);
  YuvImage expected(352, 288);
  DrawTestPattern(&expected, {5, 10, 0});
  for (int x : {10, 60, 110, 160, 210, 260, 330}) {
    // Samples 8 rows below the channel code strip, inside the colour bars; the tolerance of 6
    // allows for compression loss.
    const int at = (ChannelCodeHeight(288) + 8) * 352 + x;
    EXPECT_NEAR(luma[at], expected.y[at], 6) << x;
  }

  // A forced key frame comes at once.
  units.clear();
  // image still holds frame 20's picture; the next unit would not be key without the force.
  ASSERT_TRUE(encoder->Encode(image, true, &units, &error));
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(units[0].key);
}

// With B-frames the encoder holds the first pictures back, then hands out one
// unit per picture, and some of them are pictures nothing refers to (B-frames).
TEST(PatternEncoder, BFramesAreSentInDecodingOrder) {
  av_log_set_level(AV_LOG_ERROR);
  EncoderSettings s;
  s.key_interval = 25;
  s.b_frames = 2;
  std::string error;
  auto encoder = H264Encoder::Open(s, &error);
  ASSERT_TRUE(encoder) << error;
  // The B-frame check only applies when the encoder in use is libx264.
  if (encoder->codec_name() != "libx264") GTEST_SKIP() << "B-frames need libx264";
  YuvImage image(s.width, s.height);
  std::vector<AccessUnit> units;
  int firstOut = -1;
  for (int i = 0; i < 20; ++i) {
    DrawTestPattern(&image, {0, i, 0});
    const size_t before = units.size();
    ASSERT_TRUE(encoder->Encode(image, false, &units, &error)) << error;
    // firstOut is the first picture index that produced a unit; with 2 B-frames it is expected at
    // 1 or 2, and from then on each picture yields exactly one unit.
    if (firstOut < 0 && units.size() > before) firstOut = i;
    if (firstOut >= 0) {
      EXPECT_EQ(units.size(), before + 1) << i;
    }
  }
  EXPECT_GE(firstOut, 1);
  EXPECT_LE(firstOut, 2);
  ASSERT_FALSE(units.empty());
  EXPECT_TRUE(units[0].key);
  int unreferenced = 0;
  for (const AccessUnit& unit : units) {
    for (const NalUnit& n : FindNalUnits(unit.data.data(), unit.data.size())) {
      // The mask 0x60 selects the nal_ref_idc bits of an H.264 NAL header byte; zero marks a slice
      // no other picture refers to.
      if (n.type == kNalSlice && (unit.data[n.payload] & 0x60) == 0) ++unreferenced;
    }
  }
  EXPECT_GT(unreferenced, 0);
}

// A composed page survives the encoder: every cell, decoded, shows its own
// camera's code, and cells of cameras the device lacks show none.
TEST(PatternEncoder, PageCellsKeepTheirCameraThroughTheCodec) {
  av_log_set_level(AV_LOG_ERROR);
  struct Case {
    int selection, cameras, noise;
    EncoderSettings settings;
  } cases[] = {
      {22, 16, 0, EncoderSettings{}},
      {21, 12, 0, EncoderSettings{}},
      {22, 16, 8, EncoderSettings{}},  // noisy, as a benchmark's streams are
      {16, 16, 0, EncoderSettings{704, 576, 25, 2000000}},
  };
  for (const Case& c : cases) {
    EncoderSettings s = c.settings;
    // Leaves a tenth of the wire payload free as headroom.
    s.max_frame_bytes = kMaxFramePayload * 9 / 10;
    const ChannelPage page = *PageForSelection(c.selection);
    std::string error;
    auto source = MakePatternSource(PatternContent{page, c.cameras, c.noise}, s, &error);
    ASSERT_TRUE(source) << error;
    // A picture well into the stream: the rate control has settled.
    std::vector<AccessUnit> units(12);
    for (AccessUnit& unit : units) ASSERT_TRUE(source->Next(&unit, &error)) << error;
    int w = 0, h = 0;
    const std::vector<uint8_t> luma = DecodeLuma(units, &w, &h);
    ASSERT_EQ(w, s.width);
    ASSERT_EQ(h, s.height);
    const PageComposer layout(page, c.cameras, s.width, s.height);
    for (int i = 0; i < page.count; ++i) {
      const PageComposer::Cell cell = layout.CellAt(i);
      const int camera = page.first + i;
      // Each cell is read where the composer places it; cameras at or past the device's count must
      // read -1.
      EXPECT_EQ(ReadChannelCode(luma.data(), w, cell.x, cell.y, cell.width, cell.height),
                camera < c.cameras ? camera : -1)
          << "selection " << c.selection << " cell " << i;
    }
  }
}

// A looping source encodes whole key frame intervals up to the loop's length
// and then sends exactly those units again, starting over at the key frame;
// a forced key frame while replaying starts the recording over too.
TEST(PatternEncoder, LoopReplaysWholeKeyFrameIntervals) {
  EncoderSettings s;
  s.key_interval = 5;
  std::string error;
  // Page 3, 16 cameras, noise 4 and loop_frames 7: with key interval 5 the first key frame after
  // at least 7 recorded units is unit 10, so the loop is units 0-9.
  auto source = MakePatternSource(PatternContent{*PageForSelection(3), 16, 4, 7}, s, &error);
  ASSERT_TRUE(source) << error;
  std::vector<AccessUnit> units(26);
  for (AccessUnit& unit : units) ASSERT_TRUE(source->Next(&unit, &error)) << error;
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].data, units[i % 10].data) << "unit " << i;
    EXPECT_EQ(units[i].key, i % 5 == 0) << "unit " << i;
  }
  // After 26 units the replay position is 6; forcing a key frame resets it so the next unit is
  // recorded unit 0.
  source->ForceKeyFrame();
  AccessUnit unit;
  ASSERT_TRUE(source->Next(&unit, &error));
  EXPECT_EQ(unit.data, units[0].data);
  int w = 0, h = 0;
  // The 26 units, wrapping twice, still decode as one stream.
  EXPECT_FALSE(DecodeLuma(units, &w, &h).empty());
  EXPECT_EQ(w, 352);
}

TEST(PatternEncoder, ProbeFindsThePictureSize) {
  EncoderSettings s;
  s.width = 320;
  s.height = 240;
  std::string error;
  // Only the page is given; the other content fields keep their defaults.
  auto source = MakePatternSource(PatternContent{*PageForSelection(2)}, s, &error);
  ASSERT_TRUE(source) << error;
  AccessUnit unit;
  ASSERT_TRUE(source->Next(&unit, &error));
  ASSERT_TRUE(unit.key);
  int w = 0, h = 0;
  ASSERT_TRUE(ProbePictureSize(unit, &w, &h, &error)) << error;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

}  // namespace
}  // namespace tolvik::device
