#include "stream/stream_key.h"

#include <gtest/gtest.h>

#include "platform/text_converter.h"

namespace tolvik {
namespace {

// Which keys are one stream: an RTSP login's tile plays its sub-stream
// address when it has one (another stream than its main), else the main
// one; an ONVIF camera's profiles are two streams; a device has one.
TEST(StreamKeyTest, SubStreamsAreStreamsOfTheirOwn) {
  ServerRecord rtsp;
  rtsp.kind = kLoginKindRtsp;
  rtsp.address = u"rtsp://cam/ch1";
  ServerRecord rtspSub = rtsp;
  rtspSub.subAddress = u"rtsp://cam/ch1/sub";
  ServerRecord onvif;
  onvif.kind = kLoginKindOnvif;
  onvif.server = u"cam";
  ServerRecord device;
  device.server = u"dvr";
  const LoginStream main = LoginStream::kLiveView, tile = LoginStream::kWallTile;
  struct Case {
    ServerRecord login;
    bool sameStream;  // the tile's key and the main key are one stream
    bool tileIsSub;
  } cases[] = {
      {rtsp, true, false},
      {rtspSub, false, true},
      {onvif, false, true},
      {device, true, false},
  };
  for (const Case& c : cases) {
    const StreamKey a{c.login, 0, main}, b{c.login, 0, tile};
    EXPECT_EQ(a == b, c.sameStream) << WideToUtf8(c.login.address);
    EXPECT_EQ(b.IsSubStream(), c.tileIsSub);
    EXPECT_FALSE(a.IsSubStream());
  }
  EXPECT_EQ(PlayedAddress(StreamKey{rtspSub, 0, tile}), u"rtsp://cam/ch1/sub");
  EXPECT_EQ(PlayedAddress(StreamKey{rtspSub, 0, main}), u"rtsp://cam/ch1");
  // Main streams of a login with and without a sub-stream address are one.
  EXPECT_TRUE((StreamKey{rtsp, 0, main} == StreamKey{rtspSub, 0, main}));
}

}  // namespace
}  // namespace tolvik
