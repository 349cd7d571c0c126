// Every dialog in the dark theme and in both languages, kept as pictures in
// dialog-screenshots/ for a person to look at; the checks here are only that
// each one fits a 1920 x 1080 screen and shows its texts whole.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "desktop/about_dialog.h"
#include "desktop/camera_dialog.h"
#include "desktop/dialog_test_support.h"
#include "desktop/dialog_theme.h"
#include "desktop/preferences_dialog.h"
#include "desktop/snapshot_dialog.h"
#include "stream/fake_camera.h"

namespace tolvik {
namespace {

using testing::SaveScreenshot;

// The parameter is the language: true draws English, false Chinese. Name adds _en or _zh, so both
// sets of pictures sit side by side without overwriting each other.
class DialogScreenshots : public ::testing::TestWithParam<bool> {
 protected:
  // The theme is applied before every test, so each dialog is drawn and measured in the dark
  // palette.
  void SetUp() override { ApplyDarkTheme(testing::TestApplication()); }
  bool English() const { return GetParam(); }
  QString Name(const char* what) const { return QString(what) + (English() ? "_en" : "_zh"); }

  // Fits the screen, and no label is cut.
  static void ExpectWhole(QWidget& dialog) {
    EXPECT_LE(dialog.width(), 1920);
    EXPECT_LE(dialog.height(), 1080);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      // Hidden labels, empty ones and word-wrapped ones are skipped; a wrapping label grows in
      // height instead of cutting its text.
      if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
      // A label narrower than its text's advance width shows that text cut; a failure prints the
      // text so the label can be found.
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << label->text().toStdString();
    }
  }

  // The fake camera refuses each attempt, so the edit dialog's Test ends with a refusal; camera_
  // must stay declared above hub_, since members start in declaration order and the hub's maker
  // refers to it.
  testing::FakeCamera camera_{{testing::Attempt::kRefuse}};
  std::unique_ptr<StreamHub> hub_ = MakeCameraTestHub(testing::FakeMaker(camera_));
};

TEST_P(DialogScreenshots, CameraDialogs) {
  CameraDialog add(*hub_, CameraDialog::Mode::kAdd);
  add.SetLanguage(English());
  testing::Type(add.findChild<QLineEdit*>("host"), "192.168.1.64");
  // 70000 is above 65535, so the add dialog is pictured with its port error showing.
  testing::Type(add.findChild<QLineEdit*>("port"), "70000");
  EXPECT_FALSE(SaveScreenshot(&add, Name("camera_add_wrong_port")).isEmpty());
  ExpectWhole(add);

  const ServerRecord rtsp{u"admin", u"wrong", u"", u"", u"Entrance", kLoginKindRtsp,
                          u"rtsp://192.168.100.200:554/Streaming/Channels/101", u"", u""};
  CameraDialog edit(*hub_, CameraDialog::Mode::kEdit, rtsp);
  edit.SetLanguage(English());
  edit.StartTest();
  // Waits up to ten seconds for the Test against the refusing camera to end, so the picture shows
  // its result rather than the running state.
  ASSERT_TRUE(testing::WaitFor([&] { return !edit.TestRunning(); }, 10000));
  EXPECT_FALSE(SaveScreenshot(&edit, Name("camera_edit_rtsp_tested")).isEmpty());
  ExpectWhole(edit);
}

TEST_P(DialogScreenshots, PreferencesAboutAndSnapshotMessage) {
  PreferencesDialog preferences(Preferences{English(), true, u""});
  EXPECT_FALSE(SaveScreenshot(&preferences, Name("preferences")).isEmpty());
  ExpectWhole(preferences);

  DesktopAboutDialog about;
  about.SetLanguage(English());
  EXPECT_FALSE(SaveScreenshot(&about, Name("about")).isEmpty());
  ExpectWhole(about);

  QWidget window;
  window.resize(960, 540);
  // The last argument is a QString callback, ignored here.
  ShowSnapshotFeedback(&window, SnapshotResult{"/home/someone/.local/share/tolvik/photo/2026-3-14-9-26-53-589.jpg"},
                       English(), [](const QString&) {});
  EXPECT_FALSE(SaveScreenshot(&window, Name("snapshot_saved")).isEmpty());
  // A result with an empty path and a failure kind; it is drawn into the same window as the saved
  // message before it.
  ShowSnapshotFeedback(&window, SnapshotResult{{}, SnapshotFailure::kCannotWriteFile, 28},
                       English(), [](const QString&) {});
  EXPECT_FALSE(SaveScreenshot(&window, Name("snapshot_failed")).isEmpty());
}

// Names the two instances English and Chinese instead of numbers.
INSTANTIATE_TEST_SUITE_P(Languages, DialogScreenshots, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

}  // namespace
}  // namespace tolvik
