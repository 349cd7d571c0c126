/*
 * Tests clip export end to end, plus its two helpers. The codec test encodes a 48-frame clip with
 * ffmpeg and feeds it through a ReplayBuffer. It exports two ranges with ExportClip and reads each
 * MP4 back, comparing NAL units, times, key flags and decoded picture checksums with the source.
 * The error test runs ExportClipTo into size-limited memory outputs to reach each ExportError,
 * then checks that cancelled or unmakeable file exports leave nothing on disk. ClipTimes and
 * ClipFileName are checked against tables; tests that need ffmpeg skip without it.
 */
#include "replay/clip_export.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

#include "replay/byte_output.h"
#include "replay/replay_memory_pool.h"
#include "replay/replay_test_support.h"

namespace tolvik {
namespace {

using testing::Clip;
using testing::MemoryOutput;
using testing::TempFolder;

// Runs once for each codec listed in INSTANTIATE_TEST_SUITE_P, H.264 and H.265.
class ClipExportTest : public ::testing::TestWithParam<ReplayCodec> {};

// Packets in, packets out: every exported packet holds the bytes the stream
// brought (NAL units, length-prefixed as MP4 stores them) with its time, and
// decodes to the same pictures as the stream itself.
TEST_P(ClipExportTest, ExportedClipHoldsTheStreamsPacketsAndPictures) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const ReplayCodec codec = GetParam();
  const Clip clip = testing::MakeCodecClip(folder, codec, 48);
  ASSERT_EQ(clip.units.size(), 48u);
  const std::vector<std::string> reference = testing::ReferenceMd5(clip.path);
  ASSERT_EQ(reference.size(), 48u);

  // The pool holds 64 << 20 bytes (64 MiB). The buffer reads its clock through `now`, which Feed
  // is handed as well.
  ReplayMemoryPool pool(64 << 20);
  std::atomic<int64_t> now{1'700'000'000'000};
  ReplayBuffer buffer(pool, 300'000, [&now] { return now.load(); });
  buffer.OnDescription({codec, 176, 144, 25});
  testing::Feed(buffer, now, clip, 0, clip.units.size(), 1'700'000'000'000);

  // At 25 fps the frames are 40 ms apart, and the clip has a key frame every 12 frames. Asking for
  // frames 17 to 35 therefore starts the export at key frame 12: 24 packets lasting 960 ms.
  struct Range {
    size_t from, to;          // the frames asked for (arrival times)
    size_t firstOut, lastOut; // the frames written: from the key frame before
  };
  for (const Range range : {Range{0, 47, 0, 47}, Range{17, 35, 12, 35}}) {
    SCOPED_TRACE(range.from);
    const ReplaySlice slice =
        buffer.Read(1'700'000'000'000 + range.from * 40, 1'700'000'000'000 + range.to * 40);
    const std::string path = folder.Path() + "/out" + std::to_string(range.from) + ".mp4";
    size_t calls = 0;
    // The callback counts its calls, one per written packet, and checks that done never exceeds
    // total.
    const ExportResult result = ExportClip(slice, path, [&calls](size_t done, size_t total) {
      ++calls;
      EXPECT_LE(done, total);
      return true;
    });
    ASSERT_TRUE(result.Ok()) << result.detail;
    EXPECT_EQ(result.path, path);
    // Success leaves only the final file, with no temporary `.part` beside it.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    const size_t count = range.lastOut - range.firstOut + 1;
    EXPECT_EQ(result.packets, count);
    EXPECT_EQ(calls, count);
    // Each packet lasts 40 ms, so 48 packets give 1920 ms and 24 give 960 ms.
    EXPECT_EQ(result.durationMs, static_cast<int64_t>(count) * 40);

    const testing::ReadBack back = testing::ReadMp4(path);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.codec, codec == ReplayCodec::kH264 ? "h264" : "hevc");
    EXPECT_EQ(back.width, 176);
    EXPECT_EQ(back.height, 144);
    ASSERT_EQ(back.packets.size(), count);
    for (size_t i = 0; i < count; ++i) {
      const auto& sent = clip.units[range.firstOut + i];
      EXPECT_EQ(back.packets[i].nals, testing::AnnexBUnits(sent.data(), sent.size())) << i;
      // Times restart at 0 with the first written packet, whatever range was asked for.
      EXPECT_EQ(back.packets[i].ptsMs, static_cast<int64_t>(i) * 40) << i;
      EXPECT_EQ(back.packets[i].key, (range.firstOut + i) % 12 == 0) << i;
    }
    // Decoding the export must give exactly the checksums of the same frames decoded from the
    // source clip.
    const std::vector<std::string> decoded = testing::ReferenceMd5(path);
    EXPECT_EQ(decoded, std::vector<std::string>(reference.begin() + range.firstOut,
                                                reference.begin() + range.lastOut + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ClipExportTest,
                         ::testing::Values(ReplayCodec::kH264, ReplayCodec::kH265));

// Builds a packet that owns a copy of `bytes`, with the given key flag and media time.
ReplayPacket Packet(std::vector<uint8_t> bytes, bool key, int64_t mediaMs = 0) {
  ReplayPacket packet;
  auto data = std::make_shared<uint8_t[]>(bytes.size());
  std::memcpy(data.get(), bytes.data(), bytes.size());
  packet.data = data;
  packet.size = static_cast<uint32_t>(bytes.size());
  packet.mediaMs = mediaMs;
  packet.key = key;
  return packet;
}

TEST(ClipExportErrorsTest, EachFailureComesBackAsItsValue) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH264, 24);
  ASSERT_EQ(clip.units.size(), 24u);
  // A 24-frame H.264 slice with key flags at 0 and 12 and times 40 ms apart; each variant below
  // breaks one thing.
  ReplaySlice good;
  good.info = {ReplayCodec::kH264, 176, 144, 25};
  for (size_t i = 0; i < clip.units.size(); ++i) {
    good.packets.push_back(Packet(clip.units[i], i % 12 == 0, static_cast<int64_t>(i) * 40));
  }
  ReplaySlice empty = good;
  empty.packets.clear();
  ReplaySlice noKey = good;
  noKey.packets.erase(noKey.packets.begin());
  ReplaySlice mjpeg = good;
  mjpeg.info.codec = ReplayCodec::kOther;
  ReplaySlice noSets = good;  // a key frame without its parameter sets
  noSets.packets[0] = Packet({0, 0, 0, 1, 0x65, 0x88, 0x80}, true);

  // A full export into ample memory gives the file size that the disk-full cases are sized from.
  MemoryOutput whole(1 << 20);
  ASSERT_TRUE(ExportClipTo(good, whole).Ok());
  const size_t size = whole.bytes.size();
  struct Case {
    const char* name;
    const ReplaySlice& slice;
    size_t space;
    ExportError error;
  };
  // The three disk-full sizes run out during the header, midway through the packets, and near the
  // end, where a plain MP4 writes its index.
  const Case cases[] = {
      {"empty range", empty, 1 << 20, ExportError::kNoKeyFrame},
      {"no key frame", noKey, 1 << 20, ExportError::kNoKeyFrame},
      {"other codec", mjpeg, 1 << 20, ExportError::kUnsupportedCodec},
      {"no parameter sets", noSets, 1 << 20, ExportError::kNoParameterSets},
      {"disk full at the start", good, 100, ExportError::kDiskFull},
      {"disk full on the way", good, size / 2, ExportError::kDiskFull},
      {"disk full at the index", good, size - 100, ExportError::kDiskFull},
      {"enough space", good, 1 << 20, ExportError::kNone},
  };
  for (const Case& c : cases) {
    MemoryOutput output(c.space);
    const ExportResult result = ExportClipTo(c.slice, output);
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.detail;
    // A detail text comes with every failure and never with success.
    EXPECT_EQ(result.Ok(), result.detail.empty()) << c.name;
  }

  // A file that cannot be finished leaves nothing behind, under either name.
  const std::string path = folder.Path() + "/clip.mp4";
  // Progress turns false once five packets are done, cancelling partway through the file.
  const ExportResult cancelled = ExportClip(good, path, [](size_t done, size_t) { return done < 5; });
  EXPECT_EQ(cancelled.error, ExportError::kCancelled);
  // The missing subfolder means the file cannot be made.
  const ExportResult nowhere = ExportClip(good, folder.Path() + "/missing/clip.mp4");
  EXPECT_EQ(nowhere.error, ExportError::kWriteFailed);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST(ClipTimesTest, DecodingTimesRiseAndPrecedePresentation) {
  struct Case {
    const char* name;
    std::vector<int64_t> stamps;  // presentation, in decoding order
    std::vector<int64_t> pts, dts;
  };
  // Stamps are shifted so the first shown picture is at 0 (1000 becomes 0). Reordered stamps stay
  // as pts, while dts rises evenly and starts one frame early (-40), so each dts is at or below
  // its pts. Equal stamps carry no timing and become 0, 1, 2.
  const Case cases[] = {
      {"in order", {1000, 1040, 1080}, {0, 40, 80}, {0, 40, 80}},
      {"two B-frames", {0, 120, 40, 80, 240, 160, 200}, {0, 120, 40, 80, 240, 160, 200},
       {-40, 0, 40, 80, 120, 160, 200}},
      {"no time stamps", {5, 5, 5}, {0, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<ReplayPacket> packets;
    for (int64_t stamp : c.stamps) packets.push_back(Packet({0}, false, stamp));
    const std::vector<PacketTimes> times = ClipTimes(packets, 25);
    std::vector<int64_t> pts, dts;
    for (const PacketTimes& t : times) {
      pts.push_back(t.pts);
      dts.push_back(t.dts);
      EXPECT_GT(t.duration, 0) << c.name;
    }
    EXPECT_EQ(pts, c.pts) << c.name;
    EXPECT_EQ(dts, c.dts) << c.name;
  }
}

TEST(ClipFileNameTest, CameraNamesBecomeSafeFileNames) {
  struct Case {
    std::string camera, name;
  };
  std::string door;
  // Forty three-byte characters make 120 bytes. An 80-byte cut would split the 27th, so the name
  // falls back to 26 whole characters, 78 bytes.
  for (int i = 0; i < 40; ++i) door += "\xE9\x97\xA8";
  const Case cases[] = {
      {"Front door", "Front door"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"a\x01" "b:c*d?e\"f<g>h|i\\j", "a_b_c_d_e_f_g_h_i_j"},
      {"", "camera"},
      {"...", "camera"},
      {" lobby. ", "lobby"},
      {door, door.substr(0, 78)},  // cut to 80 bytes, back to a whole character
  };
  // After the camera's part, only the time pattern and the extension may follow.
  const std::regex pattern(R"(_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.mp4)");
  for (const Case& c : cases) {
    const std::string file = ClipFileName(c.camera, 1'700'000'000'000, "mp4");
    ASSERT_GT(file.size(), c.name.size()) << c.camera;
    EXPECT_EQ(file.substr(0, c.name.size()), c.name) << c.camera;
    EXPECT_TRUE(std::regex_match(file.substr(c.name.size()), pattern)) << file;
    // No separator survives in any case.
    EXPECT_EQ(file.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvik
