#include "desktop/camera_ref.h"

#include <gtest/gtest.h>

#include "shell/status_texts.h"

namespace tolvik {
namespace {

TEST(CameraRef, NamesTellCamerasOfOneHostApart) {
  SetEnglishTexts();
  auto rtsp = [](std::u16string address, std::u16string note = u"") {
    ServerRecord login;
    login.kind = kLoginKindRtsp;
    login.address = std::move(address);
    login.server = u"127.0.0.1";
    login.note = std::move(note);
    return login;
  };
  EXPECT_EQ(LoginName(rtsp(u"rtsp://127.0.0.1:8554/ch1")), u"127.0.0.1:8554/ch1");
  EXPECT_EQ(LoginName(rtsp(u"rtsp://admin:secret@127.0.0.1/ch2")), u"127.0.0.1/ch2");
  EXPECT_EQ(LoginName(rtsp(u"rtsp://127.0.0.1/a@b")), u"127.0.0.1/a@b");
  EXPECT_EQ(LoginName(rtsp(u"rtsp://127.0.0.1/ch1", u"Gate")), u"Gate");
  ServerRecord device;
  device.server = u"10.0.0.5";
  EXPECT_EQ(CameraName(device, 2), u"10.0.0.5 \u00B7 Camera 3");
}

}  // namespace
}  // namespace tolvik
