/*
 * Tests that OpenRecording gives back what ExportClip wrote. A clip is fed into a live buffer,
 * exported and reopened, and it must yield the same pictures, 40 ms arrival steps and key frames
 * for both H.264 and H.265. Files that cannot be opened, or that hold no video, must fail with an
 * error naming the path.
 */
#include "replay/recording_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "replay/clip_export.h"
#include "replay/replay_test_support.h"

namespace tolvik {
namespace {

using testing::Clip;
using testing::TempFolder;

// The NAL units of an access unit without its parameter sets (reading an MP4
// back adds the file's before key frames that came without them).
std::vector<std::vector<uint8_t>> PictureNals(ReplayCodec codec, const uint8_t* data,
                                              size_t size) {
  std::vector<std::vector<uint8_t>> nals;
  for (auto& nal : testing::AnnexBUnits(data, size)) {
    if (nal.empty()) continue;
    // The NAL type sits in the low five bits of an H.264 header byte and in bits one to six of an
    // H.265 one; 7 and 8 are SPS and PPS, and 32 to 34 are VPS, SPS and PPS.
    const int type = codec == ReplayCodec::kH264 ? (nal[0] & 0x1f) : ((nal[0] >> 1) & 0x3f);
    const bool parameterSet =
        codec == ReplayCodec::kH264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
    if (!parameterSet) nals.push_back(std::move(nal));
  }
  return nals;
}

class RecordingReaderTest : public ::testing::TestWithParam<ReplayCodec> {};

// An exported clip opened again: the buffer holds the stream's pictures as it
// sent them, in order, 40 ms apart, cut at the same key frames.
TEST_P(RecordingReaderTest, ExportedClipOpensWithTheStreamsPackets) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const ReplayCodec codec = GetParam();
  const Clip clip = testing::MakeCodecClip(folder, codec, 48);
  ASSERT_EQ(clip.units.size(), 48u);
  ReplayMemoryPool pool(64 << 20);
  std::atomic<int64_t> now{1'700'000'000'000};
  ReplayBuffer live(pool, 300'000, [&now] { return now.load(); });
  live.OnDescription({codec, 176, 144, 25});
  testing::Feed(live, now, clip, 0, clip.units.size(), 1'700'000'000'000);
  const std::string path = folder.Path() + "/clip.mp4";
  // The whole live buffer is exported, from the oldest group to the newest packet.
  ASSERT_TRUE(ExportClip(live.Read(0, INT64_MAX), path, nullptr).Ok());

  const RecordingOpenResult opened = OpenRecording(path);
  ASSERT_TRUE(opened.Ok()) << opened.error;
  EXPECT_EQ(opened.packets, 48u);
  const ReplayBuffer& buffer = opened.recording->Buffer();
  EXPECT_EQ(buffer.Info().codec, codec);
  EXPECT_EQ(buffer.Info().width, 176);
  const ReplaySlice slice = buffer.Read(0, INT64_MAX);
  ASSERT_EQ(slice.packets.size(), 48u);
  for (size_t i = 0; i < slice.packets.size(); ++i) {
    const ReplayPacket& packet = slice.packets[i];
    EXPECT_EQ(PictureNals(codec, packet.data.get(), packet.size),
              PictureNals(codec, clip.units[i].data(), clip.units[i].size()))
        << i;
    // Arrival times come from the file's decoding times, which must step by 40 ms each.
    EXPECT_EQ(packet.wallMs - slice.packets[0].wallMs, static_cast<int64_t>(i) * 40) << i;
    EXPECT_EQ(packet.key, i % 12 == 0) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingReaderTest,
                         ::testing::Values(ReplayCodec::kH264, ReplayCodec::kH265));

TEST(RecordingReaderErrorsTest, FilesWithoutPlayableVideoSayWhy) {
  TempFolder folder;
  const std::string text = folder.Path() + "/notes.mp4";
  std::ofstream(text) << "not a video";
  // The missing file and the text file both fail, at whichever step stops them, and each error
  // must carry the path.
  for (const std::string& path : {folder.Path() + "/missing.mp4", text}) {
    SCOPED_TRACE(path);
    const RecordingOpenResult opened = OpenRecording(path);
    EXPECT_FALSE(opened.Ok());
    EXPECT_NE(opened.error.find(path), std::string::npos) << opened.error;
  }
}

}  // namespace
}  // namespace tolvik
