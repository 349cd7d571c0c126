// The camera dialog's Test button against the simulator, as a person uses it:
// the fields as typed, one click, and the sentence that comes back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

extern "C" {
#include <libavutil/log.h>
}

#include "desktop/camera_dialog.h"
#include "desktop/dialog_test_support.h"
#include "platform/text_converter.h"
#include "tests/protocol_e2e_device.h"
#include "tools/device/line_sink.h"
#include "tools/device/rtsp_server.h"

namespace tolvik {
namespace {

// Drops every line the RTSP server writes, so the server runs without output.
class NullLines final : public device::LineSink {
 public:
  void Line(const std::string&) override {}
};

// Clicks Test and waits for its answer; the sentence shown.
std::string TestAnswer(const ServerRecord& login) {
  // A new hub and dialog for each call, so each answer comes from a test of its own.
  auto hub = MakeCameraTestHub();
  CameraDialog dialog(*hub, CameraDialog::Mode::kEdit, login);
  dialog.SetLanguage(true);
  dialog.findChild<QPushButton*>("test")->click();
  // Waits up to 30 s; a test that never ends gives "(no answer)", which fails the comparison
  // instead of hanging.
  if (!testing::WaitFor([&] { return !dialog.TestRunning(); }, 30000)) return "(no answer)";
  return dialog.findChild<QLabel*>("testResult")->text().toStdString();
}

TEST(CameraDialogE2e, DeviceServerAnswers) {
  testing::TestApplication();
  {
    testing::SimulatedDevice device({});
    const int port = device.WaitForPort();
    EXPECT_EQ(TestAnswer(testing::SimulatorLogin(port)), "Playing: the camera sends video");
    EXPECT_EQ(TestAnswer(testing::SimulatorLogin(port, "wrong")), "Wrong user name or password");
  }
  {
    // The same simulator started with a login-result option, so the login is turned down even
    // though the login itself matches.
    testing::SimulatedDevice refusing({"--login-result", "7"});
    EXPECT_EQ(TestAnswer(testing::SimulatorLogin(refusing.WaitForPort())),
              "Refused: the camera turned the login down");
  }
  {
    testing::SimulatedDevice foreign({"--identity", "NOT-A-DEVICE-OF-OURS"});
    EXPECT_EQ(TestAnswer(testing::SimulatorLogin(foreign.WaitForPort())),
              "Unsupported device: not a device server");
  }
  // The simulator is destroyed when its block ends, so freePort names a port with nothing
  // listening behind it, which must come back as unreachable.
  int freePort = 0;
  {
    testing::SimulatedDevice gone({});
    freePort = gone.WaitForPort();
  }
  EXPECT_EQ(TestAnswer(testing::SimulatorLogin(freePort)), "Unreachable: no answer from the camera");
}

TEST(CameraDialogE2e, RtspCameraAnswers) {
  testing::TestApplication();
  // Silences libav logging during the RTSP exchanges.
  av_log_set_level(AV_LOG_QUIET);
  struct Case {
    const char* codec;
    const char16_t* password;
    const char* answer;
  } cases[] = {
      {"h264", u"secret", "Playing: the camera sends video"},
      {"h264", u"wrong", "Wrong user name or password"},
      {"vp8", u"secret", "Unsupported codec: the video cannot be played"},
  };
  // Each case starts its own server on its own port, so one case's session cannot carry over into
  // the next.
  for (const Case& c : cases) {
    device::RtspSettings settings;
    settings.codec = c.codec;
    settings.user = "admin";
    // The server always expects admin/secret; only the case's password decides whether the login
    // matches.
    settings.password = "secret";
    NullLines lines;
    device::RtspServer server(settings, &lines);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::u16string address =
        u"rtsp://127.0.0.1:" + Utf8ToWide(std::to_string(server.port())) + u"/ch1";
    const ServerRecord login{u"admin", c.password, address, u"", u"", kLoginKindRtsp, address, u"", u""};
    EXPECT_EQ(TestAnswer(login), c.answer) << c.codec;
  }
}

}  // namespace
}  // namespace tolvik
