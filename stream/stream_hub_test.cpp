/*
 * Checks which StreamKeys count as one stream and how the hub shares, keeps and stops streams. The
 * hub runs over a FakeCamera whose attempts fail. A 60 s retry delay makes each stream attempt
 * once during a test, so a restart would show as a second attempt.
 */
#include "stream/stream_hub.h"

#include <gtest/gtest.h>

#include "stream/fake_camera.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// A device login whose only varying parts are the channel and the note.
StreamKey DeviceKey(int channel, const char16_t* note = u"") {
  StreamKey key;
  key.login.server = u"10.0.0.1";
  key.login.port = u"3000";
  key.login.user = u"admin";
  key.login.note = note;
  key.channel = channel;
  return key;
}

TEST(StreamKeyTest, SameStreamWhenEverythingThatReachesTheCameraIsTheSame) {
  const StreamKey base = DeviceKey(2);
  EXPECT_EQ(base, DeviceKey(2, u"Gate")) << "the note is only a name";
  StreamKey tile = base;
  tile.use = LoginStream::kWallTile;
  EXPECT_EQ(base, tile) << "a device sends the same stream to a tile";
  EXPECT_FALSE(base == DeviceKey(3));
  StreamKey other = base;
  other.login.password = u"x";
  EXPECT_FALSE(base == other);
  other = base;
  other.login.port = u"3001";
  EXPECT_FALSE(base == other);

  StreamKey onvif = base;
  onvif.login.kind = kLoginKindOnvif;
  StreamKey onvifTile = onvif;
  onvifTile.use = LoginStream::kWallTile;
  EXPECT_FALSE(onvif == onvifTile) << "another profile";
  StreamKey rtsp = base;
  rtsp.login.kind = kLoginKindRtsp;
  rtsp.login.address = u"rtsp://10.0.0.1/a";
  StreamKey rtspOther = rtsp;
  rtspOther.channel = 5;
  EXPECT_EQ(rtsp, rtspOther) << "an RTSP address names its stream whole";
  rtspOther.login.transport = kLoginTransportUdp;
  EXPECT_FALSE(rtsp == rtspOther);
}

TEST(StreamHubTest, OneStreamPerKeyKeptForItsGrace) {
  SetEnglishTexts();
  FakeCamera camera({Attempt::kFail});
  SupervisorOptions options;
  options.tickMs = 5;
  // Long enough that no retry happens within the test, so Attempts() stays 1 unless the stream is
  // recreated.
  options.retryDelayMs = [](int) { return 60000; };
  StreamHub hub(FakeMaker(camera), options, 400);
  auto first = hub.Acquire(DeviceKey(1, u"Gate"));
  auto same = hub.Acquire(DeviceKey(1, u"Front"));
  auto other = hub.Acquire(DeviceKey(2));
  EXPECT_EQ(first, same);
  EXPECT_NE(first, other);
  EXPECT_EQ(hub.Streams(), 2);

  // Let go and taken again within the grace: the same stream.
  StreamSupervisor* kept = first.get();
  first.reset();
  same.reset();
  // 150 ms is well inside the 400 ms grace.
  SleepMs(150);
  auto again = hub.Acquire(DeviceKey(1));
  EXPECT_EQ(again.get(), kept);
  EXPECT_EQ(kept->Attempts(), 1) << "not restarted";

  // Let go for longer than the grace: stopped and gone.
  other.reset();
  const int64_t released = MonotonicMs();
  while (hub.Streams() > 1 && MonotonicMs() - released < 5000) SleepMs(10);
  EXPECT_EQ(hub.Streams(), 1);
  // Expiry must not come before the full grace has passed.
  EXPECT_GE(MonotonicMs() - released, 400);
  again.reset();
}

TEST(StreamHubTest, AStreamHeldPastTheHubStops) {
  FakeCamera camera({Attempt::kFail});
  std::shared_ptr<StreamSupervisor> held;
  {
    StreamHub hub(FakeMaker(camera));
    held = hub.Acquire(DeviceKey(1));
  }
  // A stream still held outside the hub must reach kStopped after the hub is destroyed; this polls
  // for up to 5 s.
  for (int i = 0; i < 500 && held->State() != StreamState::kStopped; ++i) SleepMs(10);
  EXPECT_EQ(held->State(), StreamState::kStopped);
}

}  // namespace
}  // namespace tolvik
