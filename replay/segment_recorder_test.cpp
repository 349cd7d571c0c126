/*
 * Tests SegmentRecorder, which turns a stream description and its packets into MP4 segment files,
 * and ApplyRetention, which deletes old segment files. Each recorder test builds a clip with the
 * testing helpers and fills RecorderOptions with a folder, a camera name, a segment length, an
 * injected clock and, in one case, an in-memory output. It then calls OnDescription, feeds packets
 * and calls Stop, and checks Status and the files it names through ExpectSegmentsHold. The crash
 * test and the full-file-system test run the recorder in a forked child, so that a SIGKILL or a
 * private tmpfs mount touches only that process. Retention runs on hand-made files whose times are
 * set with utimensat.
 */
#include "replay/segment_recorder.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "replay/replay_test_support.h"

namespace tolvik {
namespace {

using testing::Clip;
using testing::TempFolder;

// Fixed start of the injected clocks, in milliseconds, so the segment timing does not depend on
// the wall clock.
constexpr int64_t kStart = 1'700'000'000'000;

// Every packet of the segments, in order, against the units sent from
// `first` on; and their pictures against ffmpeg's decode of the clip.
void ExpectSegmentsHold(const std::vector<std::string>& segments, const Clip& clip, size_t first,
                        size_t count) {
  // One entry per decoded picture, indexed by the unit's place in the clip; it covers a single
  // pass of the clip only.
  const std::vector<std::string> reference = testing::ReferenceMd5(clip.path);
  // `at` runs on across every segment, so the segments must follow one another with no gap or
  // overlap: a packet missing from one segment shifts every later comparison and fails them.
  size_t at = first;
  for (const std::string& segment : segments) {
    SCOPED_TRACE(segment);
    const testing::ReadBack back = testing::ReadMp4(segment);
    ASSERT_TRUE(back.opened);
    ASSERT_FALSE(back.packets.empty());
    // A segment that did not open on a key frame could not be decoded on its own.
    EXPECT_TRUE(back.packets.front().key);
    // Timestamps restart in each segment: unit `at` must carry (at - segmentFirst) * 40 ms. In the
    // first test the second segment opens at unit 36, so unit 36 must have pts 0 and unit 40 must
    // have pts 160.
    const size_t segmentFirst = at;
    for (const testing::ReadPacket& packet : back.packets) {
      // Checked before indexing, so a segment holding more packets than expected fails here
      // instead of being compared against wrapped units.
      ASSERT_LT(at, first + count);
      // The modulo lets a range longer than the clip wrap, as in the killed-recorder test, where
      // the 50 units repeat.
      const auto& sent = clip.units[at % clip.units.size()];
      EXPECT_EQ(packet.nals, testing::AnnexBUnits(sent.data(), sent.size())) << at;
      EXPECT_EQ(packet.ptsMs, static_cast<int64_t>(at - segmentFirst) * 40) << at;
      ++at;
    }
    // Pictures are compared only while the range stays inside one pass of the clip. Wrapped ranges
    // are checked by NAL units and timestamps alone.
    if (clip.units.size() >= first + count) {
      EXPECT_EQ(testing::ReferenceMd5(segment),
                std::vector<std::string>(reference.begin() + segmentFirst, reference.begin() + at));
    }
  }
  // Catches packets missing at the end of the last segment.
  EXPECT_EQ(at, first + count);
}

TEST(SegmentRecorderTest, SegmentsHoldTheStreamAndStartAtKeyFrames) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH264, 48);
  ASSERT_EQ(clip.units.size(), 48u);
  std::atomic<int64_t> now{kStart};
  RecorderOptions options;
  options.folder = folder.Path() + "/recordings";
  options.cameraName = "Gate/1";
  options.segmentMs = 1000;
  // The lambda reads `now` by reference, so whatever Feed stores in it is the time the recorder
  // sees.
  options.clock = [&now] { return now.load(); };
  SegmentRecorder recorder(options);
  recorder.OnDescription({ReplayCodec::kH264, 176, 144, 25});
  testing::Feed(recorder, now, clip, 0, 48, kStart);
  // Status is read after Stop, so the counts below include the last, unfinished segment.
  recorder.Stop();

  const RecorderStatus status = recorder.Status();
  EXPECT_EQ(status.state, RecorderState::kStopped);
  EXPECT_EQ(status.packetsWritten, 48u);
  // A new segment at the first key frame a second after the last began
  // (key frames every 480 ms): frames 0-35, then 36-47.
  ASSERT_EQ(status.segments.size(), 2u);
  for (const std::string& segment : status.segments) {
    // The test never creates "recordings", so the recorder must create the folder itself.
    EXPECT_EQ(std::filesystem::path(segment).parent_path(), options.folder);
    // rfind with position 0 is a prefix test. The '/' in "Gate/1" must become '_' in the file
    // name.
    EXPECT_EQ(std::filesystem::path(segment).filename().string().rfind("Gate_1_", 0), 0u) << segment;
  }
  ExpectSegmentsHold(status.segments, clip, 0, 48);
}

TEST(SegmentRecorderTest, AStreamThatEndsAndComesBackStartsAnotherSegment) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH265, 24);
  ASSERT_EQ(clip.units.size(), 24u);
  std::atomic<int64_t> now{kStart};
  RecorderOptions options;
  options.folder = folder.Path();
  options.cameraName = "Yard";
  options.clock = [&now] { return now.load(); };
  SegmentRecorder recorder(options);
  recorder.OnDescription({ReplayCodec::kH265, 176, 144, 25});
  testing::Feed(recorder, now, clip, 0, 20, kStart);
  // OnEnd closes the stream; a fresh OnDescription on the same recorder must then start a new
  // segment.
  recorder.OnEnd();
  recorder.OnDescription({ReplayCodec::kH265, 176, 144, 25});
  testing::Feed(recorder, now, clip, 0, 24, kStart);  // the same second: a numbered name
  recorder.Stop();
  const RecorderStatus status = recorder.Status();
  ASSERT_EQ(status.segments.size(), 2u);
  EXPECT_NE(status.segments[0], status.segments[1]);
  // All 20 packets fed before OnEnd must have reached the first segment.
  EXPECT_EQ(testing::ReadMp4(status.segments[0]).packets.size(), 20u);
  ExpectSegmentsHold({status.segments[1]}, clip, 0, 24);
}

// A disk that fills up: recording stops with a clear message, the segment is
// cut back to its last whole fragment and plays, later packets are ignored.
TEST(SegmentRecorderTest, AFullDiskStopsRecordingAndLeavesThePlayablePart) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH264, 48);
  ASSERT_EQ(clip.units.size(), 48u);
  // The output limit is two thirds of the clip's raw unit bytes, so space runs out partway through
  // the 48 packets.
  size_t clipBytes = 0;
  for (const auto& unit : clip.units) clipBytes += unit.size();
  // Shared so that the bytes outlive each MemoryOutput, and the test can read them after the
  // recorder drops its output.
  auto written = std::make_shared<std::vector<uint8_t>>();
  std::atomic<int64_t> now{kStart};
  RecorderOptions options;
  options.folder = folder.Path();
  options.clock = [&now] { return now.load(); };
  options.openOutput = [written, clipBytes](const std::string&, int*) {
    return std::make_unique<testing::MemoryOutput>(clipBytes * 2 / 3, written);
  };
  SegmentRecorder recorder(options);
  recorder.OnDescription({ReplayCodec::kH264, 176, 144, 25});
  testing::Feed(recorder, now, clip, 0, 48, kStart);
  recorder.Stop();
  // Packets after Stop and after the failure must leave the status and the output bytes unchanged,
  // which the checks below confirm.
  testing::Feed(recorder, now, clip, 0, 12, kStart + 5000);  // ignored

  const RecorderStatus status = recorder.Status();
  EXPECT_EQ(status.state, RecorderState::kFailed);
  EXPECT_TRUE(status.diskFull);
  EXPECT_NE(status.error.find("disk is full"), std::string::npos) << status.error;
  // The reported count must match what is left in the output after it was cut back.
  EXPECT_EQ(status.bytesWritten, written->size());
  // The bytes are copied into a real file so that ReadMp4 and ffmpeg can open them.
  const std::string path = folder.Path() + "/kept.mp4";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written->data()),
                                              static_cast<std::streamsize>(written->size()));
  const testing::ReadBack back = testing::ReadMp4(path);
  ASSERT_TRUE(back.opened);
  EXPECT_GE(back.packets.size(), 12u);
  EXPECT_LT(back.packets.size(), 48u);
  // Fragments end at key frames 12 frames apart, so a whole-fragment cut keeps 12, 24 or 36
  // packets.
  EXPECT_EQ(back.packets.size() % 12, 0u);  // whole fragments, one per key frame
  ExpectSegmentsHold({path}, clip, 0, back.packets.size());
}

TEST(RetentionTest, OldestSegmentsGoFirst) {
  // Each limit is a total size in bytes and a maximum age in milliseconds, with 0 meaning no
  // limit. For "size", the four files hold 4000 bytes: removing a leaves 3000, still over 2500,
  // and removing b leaves 2000. For "both", the 35-minute age removes a, and the remaining 3000
  // bytes fit under 3500.
  struct Case {
    const char* name;
    RetentionLimits limits;
    std::vector<std::string> kept;
  };
  // Four segments of 1000 bytes, 40, 30, 20 and 0 minutes old, and a file
  // that is not a segment.
  const Case cases[] = {
      {"no limits", {0, 0}, {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}},
      {"size", {2500, 0}, {"c.mp4", "d.mp4"}},
      {"age", {0, 25 * 60'000}, {"c.mp4", "d.mp4"}},
      {"both", {3500, 35 * 60'000}, {"b.mp4", "c.mp4", "d.mp4"}},
      {"the one being written stays", {10, 0}, {"d.mp4"}},
  };
  const int64_t now = 1'700'000'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const int minutesOld[] = {40, 30, 20, 0};
    for (int i = 0; i < 4; ++i) {
      const std::string path = folder.Path() + "/" + std::string(1, static_cast<char>('a' + i)) + ".mp4";
      std::ofstream(path) << std::string(1000, 'x');
      // Ages are computed against the same `now` that is passed to ApplyRetention, so they are
      // exact to the minute.
      const int64_t at = now - minutesOld[i] * 60'000;
      // The same second goes to both the access and the modification time.
      const struct timespec times[2] = {{at / 1000, 0}, {at / 1000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // This file is larger than all the segments together; it must be neither counted nor removed.
    std::ofstream(folder.Path() + "/notes.txt") << std::string(5000, 'x');
    ApplyRetention(folder.Path(), c.limits, now);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      if (entry.path().extension() == ".mp4") kept.push_back(entry.path().filename().string());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/notes.txt"));
  }
}

// Records a long-GOP stream in real time in a child process, kills it with
// SIGKILL, and opens every segment: each plays, and together they hold all
// but at most the last second before the kill.
TEST(SegmentRecorderTest, AKilledRecorderLeavesPlayableSegments) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  // The 50 units at 40 ms repeat every 2 s, so the looped stream has one key frame every 2 s.
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH264, 50, 50);  // one key frame
  ASSERT_EQ(clip.units.size(), 50u);
  const std::string recordings = folder.Path() + "/recordings";
  // A shared anonymous mapping stays visible to both processes after fork. Placement new
  // constructs the atomic inside it.
  auto* fed = static_cast<std::atomic<int>*>(
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(fed, MAP_FAILED);
  new (fed) std::atomic<int>(0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child has no injected clock and never returns; it loops until the SIGKILL, so real time
  // drives its segments.
  if (child == 0) {
    RecorderOptions options;
    options.folder = recordings;
    options.cameraName = "Hall";
    options.segmentMs = 1000;  // a new segment at every key frame (2 s apart)
    SegmentRecorder recorder(options);
    recorder.OnDescription({ReplayCodec::kH264, 176, 144, 25});
    for (int i = 0;; ++i) {
      const auto& unit = clip.units[i % 50];
      recorder.OnPacket(unit.data(), unit.size(), static_cast<uint32_t>(i * 40));
      // The count is stored only after OnPacket returns, so it never includes a packet the
      // recorder has not yet received.
      fed->store(i + 1);
      usleep(40'000);
    }
  }
  // 3.4 s: a whole segment, and 1.4 s of the next, unfinished and with one
  // key frame: only the one-second flush has written its pictures.
  while (fed->load() < 85) usleep(10'000);
  kill(child, SIGKILL);
  const int sent = fed->load();
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  EXPECT_TRUE(WIFSIGNALED(wstatus));
  // Unmapped only after waitpid, once the child can no longer write to it.
  munmap(fed, sizeof(std::atomic<int>));

  std::vector<std::string> segments;
  // No Stop ran, so the folder holds exactly what the recorder had put on disk before it was
  // killed.
  for (const auto& entry : std::filesystem::directory_iterator(recordings)) {
    segments.push_back(entry.path().string());
  }
  std::sort(segments.begin(), segments.end());
  ASSERT_GE(segments.size(), 2u);
  size_t recorded = 0;
  for (const std::string& segment : segments) {
    const testing::ReadBack back = testing::ReadMp4(segment);
    EXPECT_TRUE(back.opened) << segment;
    EXPECT_FALSE(back.packets.empty()) << segment;
    recorded += back.packets.size();
  }
  EXPECT_LE(recorded, static_cast<size_t>(sent));
  // 25 packets at 40 ms is one second.
  EXPECT_GE(recorded + 25, static_cast<size_t>(sent)) << "more than a second lost";
  // With at least 60 packets recorded (85 - 25), the range passes the clip's 50 units, so only NAL
  // units and timestamps are compared.
  ExpectSegmentsHold(segments, clip, 0, recorded);
}

// The same on a real full file system: a small tmpfs in a private mount
// namespace (root only), with another file of the folder left as it was.
TEST(SegmentRecorderTest, AFullFileSystemStopsRecordingCleanly) {
  if (!testing::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempFolder folder;
  const Clip clip = testing::MakeCodecClip(folder, ReplayCodec::kH264, 48);
  ASSERT_EQ(clip.units.size(), 48u);
  const std::string mountPoint = folder.Path() + "/small";
  std::filesystem::create_directory(mountPoint);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The new mount namespace, with / made recursively private, keeps the 256 KiB tmpfs from being
    // seen outside this child. Any failure exits with 77, which the parent treats as a skip.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
      _exit(77);
    }
    // This file shares the tmpfs with the recordings; it must come through the full disk
    // unchanged.
    const std::string other = mountPoint + "/settings.ini";
    std::ofstream(other) << "[keep]\nme=1\n";
    RecorderOptions options;
    options.folder = mountPoint + "/recordings";
    options.cameraName = "Dock";
    options.segmentMs = 1000;
    std::atomic<int64_t> now{kStart};
    options.clock = [&now] { return now.load(); };
    SegmentRecorder recorder(options);
    recorder.OnDescription({ReplayCodec::kH264, 176, 144, 25});
    int rounds = 0;
    // At most 200 rounds, so the loop ends even if the recorder never fails.
    for (; rounds < 200 && recorder.Status().state == RecorderState::kRecording; ++rounds) {
      for (size_t i = 0; i < 48; ++i) {
        // The clock follows the packet timestamps: each round is 48 × 40 = 1920 ms. With segmentMs
        // 1000 this makes new segments keep starting until the tmpfs fills.
        now = kStart + (rounds * 48 + static_cast<int64_t>(i)) * 40;
        recorder.OnPacket(clip.units[i].data(), clip.units[i].size(),
                          static_cast<uint32_t>((rounds * 48 + i) * 40));
      }
      usleep(20'000);
    }
    recorder.Stop();
    const RecorderStatus status = recorder.Status();
    int result = 0;
    // Each failed check gives its own exit code, printed below, so the parent's result shows which
    // check failed.
    if (status.state != RecorderState::kFailed || !status.diskFull) result = 1;
    if (status.segments.size() < 2) result = 2;
    for (const std::string& segment : status.segments) {
      const testing::ReadBack back = testing::ReadMp4(segment);
      if (!back.opened || back.packets.empty() || back.packets.size() % 12 != 0) result = 3;
    }
    std::ifstream in(other);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text != "[keep]\nme=1\n") result = 4;
    if (result) fprintf(stderr, "result %d: %s, %zu segments\n", result, status.error.c_str(), status.segments.size());
    // _exit skips the atexit handlers and static destructors of the forked copy of the test
    // process.
    _exit(result);
  }
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  // A child that died by a signal, or an exit code other than 0 or 77, fails here.
  ASSERT_TRUE(WIFEXITED(wstatus));
  if (WEXITSTATUS(wstatus) == 77) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

}  // namespace
}  // namespace tolvik
