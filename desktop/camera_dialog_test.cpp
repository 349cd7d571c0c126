#include "desktop/camera_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/dialog_test_support.h"
#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "stream/fake_camera.h"

namespace tolvik {
namespace {

using testing::Attempt;
using testing::FakeCamera;
using testing::FakeMaker;
using testing::TestApplication;
using testing::Type;
using testing::WaitFor;

ServerRecord Device() {
  return {u"admin", u"secret", u"192.0.2.10", u"34598", u"Gate", u"", u"", u"", u""};
}
ServerRecord Rtsp() {
  return {u"viewer", u"pw", u"rtsp://192.0.2.20:8554/live", u"8554", u"Yard",
          kLoginKindRtsp, u"rtsp://192.0.2.20:8554/live", kLoginTransportUdp, u""};
}
ServerRecord Onvif() {
  return {u"onvif", u"pw2", u"192.0.2.30", u"8080", u"", kLoginKindOnvif, u"", u"", u""};
}

TEST(CameraDialogFields, ChecksWhatEachKindUses) {
  struct Case {
    CameraKind kind;
    const char16_t* address;
    const char16_t* host;
    const char16_t* port;
    const DialogText* addressError;
    const DialogText* hostError;
    const DialogText* portError;
  };
  const Case cases[] = {
      {CameraKind::kDevice, u"", u"10.0.0.1", u"34598", nullptr, nullptr, nullptr},
      {CameraKind::kDevice, u"", u"", u"34598", nullptr, &texts::kHostEmpty, nullptr},
      {CameraKind::kDevice, u"", u"   ", u"1", nullptr, &texts::kHostEmpty, nullptr},
      {CameraKind::kDevice, u"", u"cam era", u"80", nullptr, &texts::kHostInvalid, nullptr},
      {CameraKind::kDevice, u"", u"rtsp://x/y", u"80", nullptr, &texts::kHostInvalid, nullptr},
      {CameraKind::kDevice, u"", u"h", u"0", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kDevice, u"", u"h", u"65535", nullptr, nullptr, nullptr},
      {CameraKind::kDevice, u"", u"h", u"65536", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kDevice, u"", u"h", u"", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kDevice, u"", u"h", u"-5", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kDevice, u"", u"h", u"8o", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kDevice, u"", u"h", u"999999", nullptr, nullptr, &texts::kPortInvalid},
      {CameraKind::kOnvif, u"", u"onvif://cam.local/", u"80", nullptr, nullptr, nullptr},
      {CameraKind::kOnvif, u"", u"onvif://", u"80", nullptr, &texts::kHostEmpty, nullptr},
      {CameraKind::kOnvif, u"", u"cam", u"70000", nullptr, nullptr, &texts::kPortInvalid},
      // An RTSP camera's host and port come from its address.
      {CameraKind::kRtsp, u"rtsp://cam/live", u"", u"", nullptr, nullptr, nullptr},
      {CameraKind::kRtsp, u"rtsps://u:p@cam:322/a", u"", u"", nullptr, nullptr, nullptr},
      {CameraKind::kRtsp, u"http://cam/live", u"", u"", &texts::kAddressInvalid, nullptr, nullptr},
      {CameraKind::kRtsp, u"rtsp://", u"", u"", &texts::kAddressInvalid, nullptr, nullptr},
      {CameraKind::kRtsp, u"", u"cam", u"554", &texts::kAddressInvalid, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CameraFields fields;
    fields.kind = c.kind;
    fields.address = c.address;
    fields.host = c.host;
    fields.port = c.port;
    const CameraFieldErrors errors = CheckFields(fields);
    SCOPED_TRACE((QString::fromUtf16(c.host) + " " + QString::fromUtf16(c.port) + " " +
                  QString::fromUtf16(c.address))
                     .toStdString());
    EXPECT_EQ(errors.address, c.addressError);
    EXPECT_EQ(errors.host, c.hostError);
    EXPECT_EQ(errors.port, c.portError);
  }
}

TEST(CameraDialogFields, SavedLoginsComeBackUnchanged) {
  for (const ServerRecord& login : {Device(), Rtsp(), Onvif()}) {
    EXPECT_EQ(LoginOf(FieldsOf(login), login), login) << WideToUtf8(login.server);
  }
  // An address typed as a device's server (older files) is an RTSP camera.
  ServerRecord typed = Device();
  typed.server = u"rtsp://192.0.2.40/s";
  const ServerRecord rtsp = LoginOf(FieldsOf(typed), typed);
  EXPECT_EQ(rtsp.kind, kLoginKindRtsp);
  EXPECT_EQ(rtsp.address, u"rtsp://192.0.2.40/s");
  EXPECT_EQ(rtsp.port, u"554");
  // A kind's change leaves nothing of the other kind behind.
  CameraFields fields = FieldsOf(Rtsp());
  fields.kind = CameraKind::kDevice;
  fields.host = u"10.1.1.1";
  fields.port = u"34598";
  const ServerRecord device = LoginOf(fields, Rtsp());
  EXPECT_TRUE(device.IsDevice());
  EXPECT_TRUE(device.address.empty());
  EXPECT_TRUE(device.transport.empty());
  EXPECT_EQ(device.server, u"10.1.1.1");
  // An RTSP camera's sub-stream address is kept, and goes with another kind.
  ServerRecord withSub = Rtsp();
  withSub.subAddress = u"rtsp://192.0.2.20:8554/live/small";
  EXPECT_EQ(LoginOf(FieldsOf(withSub), withSub), withSub);
  fields = FieldsOf(withSub);
  fields.kind = CameraKind::kOnvif;
  fields.host = u"cam";
  fields.port = u"80";
  EXPECT_TRUE(LoginOf(fields, withSub).subAddress.empty());
}

class CameraDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { TestApplication(); }

  template <typename T>
  static T* Child(QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QPushButton* Ok(QWidget& dialog) {
    return Child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok);
  }

  FakeCamera camera_{{Attempt::kPlay}};
  std::unique_ptr<StreamHub> hub_ = MakeCameraTestHub(FakeMaker(camera_));
};

TEST_F(CameraDialogTest, LoginRoundTripsThroughTheDialog) {
  for (const ServerRecord& login : {Device(), Rtsp(), Onvif()}) {
    CameraDialog dialog(*hub_, CameraDialog::Mode::kEdit, login);
    EXPECT_TRUE(Ok(dialog)->isEnabled());
    EXPECT_EQ(dialog.Login(), login) << WideToUtf8(login.server);
  }
  // The password is never shown as typed.
  CameraDialog dialog(*hub_, CameraDialog::Mode::kEdit, Device());
  EXPECT_EQ(Child<QLineEdit>(dialog, "password")->echoMode(), QLineEdit::Password);
  // Opening, editing and cancelling reach no camera: only Test does.
  dialog.show();
  Type(Child<QLineEdit>(dialog, "host"), "192.0.2.99");
  dialog.reject();
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(camera_.Attempts(), 0);
}

// The sub-stream field offers /chN/sub for an address ending in /chN; the
// offer is saved only when taken; a wrong sub-stream address says why.
TEST_F(CameraDialogTest, SubStreamAddressIsOfferedAndSavedWhenTaken) {
  ServerRecord login = Rtsp();
  login.address = login.server = u"rtsp://192.0.2.20:8554/ch3";
  CameraDialog dialog(*hub_, CameraDialog::Mode::kEdit, login);
  dialog.show();
  auto* sub = Child<QLineEdit>(dialog, "subAddress");
  auto* use = Child<QPushButton>(dialog, "subUse");
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(sub->placeholderText(), "rtsp://192.0.2.20:8554/ch3/sub");
  EXPECT_TRUE(use->isVisible());
  EXPECT_TRUE(dialog.Login().subAddress.empty());  // only offered
  use->click();
  EXPECT_EQ(sub->text(), "rtsp://192.0.2.20:8554/ch3/sub");
  EXPECT_FALSE(use->isVisible());
  EXPECT_EQ(dialog.Login().subAddress, u"rtsp://192.0.2.20:8554/ch3/sub");
  Type(sub, "http://small");
  EXPECT_FALSE(Ok(dialog)->isEnabled());
  EXPECT_EQ(Child<QLabel>(dialog, "subAddressError")->text(), Pick(texts::kAddressInvalid, true));
  Type(sub, "");
  EXPECT_TRUE(Ok(dialog)->isEnabled());
  // An address of another pattern has nothing to offer.
  Type(Child<QLineEdit>(dialog, "address"), "rtsp://192.0.2.20/live");
  EXPECT_FALSE(use->isVisible());
  EXPECT_EQ(sub->placeholderText(), Pick(texts::kSubAddressHint, true));
  // A device server has no such field.
  Child<QComboBox>(dialog, "kind")->setCurrentIndex(0);
  EXPECT_FALSE(sub->isVisible());
}

TEST_F(CameraDialogTest, WrongFieldsSayWhyBesideThemAndKeepOkDisabled) {
  CameraDialog dialog(*hub_, CameraDialog::Mode::kAdd);
  dialog.SetLanguage(true);
  dialog.show();
  auto* host = Child<QLineEdit>(dialog, "host");
  auto* port = Child<QLineEdit>(dialog, "port");
  auto* hostError = Child<QLabel>(dialog, "hostError");
  auto* portError = Child<QLabel>(dialog, "portError");
  // A new camera is not scolded before anything is typed, but cannot be saved.
  EXPECT_TRUE(hostError->text().isEmpty());
  EXPECT_FALSE(Ok(dialog)->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(dialog, "test")->isEnabled());

  Type(host, "192.0.2.10");
  Type(port, "65536");
  EXPECT_TRUE(hostError->text().isEmpty());
  EXPECT_EQ(portError->text(), "Port must be 1 to 65535");
  EXPECT_FALSE(Ok(dialog)->isEnabled());
  Type(port, "554");
  EXPECT_TRUE(portError->text().isEmpty());
  EXPECT_TRUE(Ok(dialog)->isEnabled());
  Type(host, "");
  EXPECT_EQ(hostError->text(), "Enter a host name or IP address");
  EXPECT_FALSE(Ok(dialog)->isEnabled());

  // The RTSP kind asks for an address instead, in Chinese too.
  Child<QComboBox>(dialog, "kind")->setCurrentIndex(static_cast<int>(CameraKind::kRtsp));
  dialog.SetLanguage(false);
  auto* address = Child<QLineEdit>(dialog, "address");
  EXPECT_TRUE(address->isVisible());
  EXPECT_FALSE(host->isVisible());
  Type(address, "http://192.0.2.10/live");
  EXPECT_EQ(Child<QLabel>(dialog, "addressError")->text(), "地址须以 rtsp:// 或 rtsps:// 开头");
  EXPECT_FALSE(Ok(dialog)->isEnabled());
  Type(address, "rtsps://192.0.2.10/live");
  EXPECT_TRUE(Child<QLabel>(dialog, "addressError")->text().isEmpty());
  EXPECT_TRUE(Ok(dialog)->isEnabled());
  EXPECT_EQ(dialog.Login().kind, kLoginKindRtsp);
  EXPECT_EQ(dialog.Login().port, u"554");
}

TEST_F(CameraDialogTest, AddressFieldHoldsAFullRtspAddress) {
  CameraDialog dialog(*hub_, CameraDialog::Mode::kEdit, Rtsp());
  dialog.show();
  auto* address = Child<QLineEdit>(dialog, "address");
  const QString full = "rtsp://administrator:password@192.168.100.200:554/Streaming/Channels/101";
  EXPECT_GE(address->width(), address->fontMetrics().horizontalAdvance(full));
}

// What Test says for each way a first attempt ends.
TEST_F(CameraDialogTest, TestSaysWhatTheOneAttemptFound) {
  struct Case {
    Attempt attempt;
    int32_t refusal;
    ServerRecord login;
    CameraTestOutcome outcome;
    const char* english;
  };
  const Case cases[] = {
      {Attempt::kPlay, 0, Device(), CameraTestOutcome::kPlaying, "Playing: the camera sends video"},
      {Attempt::kRefuse, kStateBadUser, Rtsp(), CameraTestOutcome::kWrongPassword,
       "Wrong user name or password"},
      {Attempt::kRefuse, kStateLoginFailed, Device(), CameraTestOutcome::kRefused,
       "Refused: the camera turned the login down"},
      {Attempt::kFail, 0, Onvif(), CameraTestOutcome::kUnreachable,
       "Unreachable: no answer from the camera"},
      {Attempt::kRefuse, kStateUnsupportedDevice, Rtsp(), CameraTestOutcome::kUnsupportedCodec,
       "Unsupported codec: the video cannot be played"},
      {Attempt::kRefuse, kStateUnsupportedDevice, Device(), CameraTestOutcome::kUnsupportedDevice,
       "Unsupported device: not a device server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    FakeCamera camera({c.attempt});
    camera.refusal.store(c.refusal);
    auto hub = MakeCameraTestHub(FakeMaker(camera));
    {
      CameraDialog dialog(*hub, CameraDialog::Mode::kEdit, c.login);
      dialog.SetLanguage(true);
      auto* test = Child<QPushButton>(dialog, "test");
      test->click();
      EXPECT_TRUE(dialog.TestRunning());
      EXPECT_FALSE(test->isEnabled());
      ASSERT_TRUE(WaitFor([&] { return !dialog.TestRunning(); }, 10000));
      EXPECT_EQ(dialog.TestOutcome(), c.outcome);
      EXPECT_EQ(Child<QLabel>(dialog, "testResult")->text(), c.english);
      EXPECT_TRUE(test->isEnabled());
      // Editing a field takes the result back: it spoke of other fields.
      Type(Child<QLineEdit>(dialog, "note"), "x");
      EXPECT_FALSE(dialog.TestOutcome().has_value());
    }
    // One attempt only, also after the back-off a retrying stream would wait.
    WaitFor([] { return false; }, 1300);
    EXPECT_EQ(camera.Attempts(), 1);
  }
}

TEST_F(CameraDialogTest, ClosingDuringATestLeavesTheStreamToTheHub) {
  FakeCamera camera({Attempt::kPlay});
  camera.sending.store(false);  // connects, never brings a picture
  auto hub = MakeCameraTestHub(FakeMaker(camera));
  {
    CameraDialog dialog(*hub, CameraDialog::Mode::kEdit, Device());
    dialog.StartTest();
    ASSERT_TRUE(dialog.TestRunning());
    WaitFor([&] { return camera.Attempts() > 0; }, 2000);
  }
  // Gone without waiting on the window thread; the hub stops it.
  EXPECT_TRUE(WaitFor([&] { return hub->Streams() == 0; }, 5000));
}

}  // namespace
}  // namespace tolvik
