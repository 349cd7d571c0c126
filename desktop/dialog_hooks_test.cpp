/*
 * Each test drives a hook as a person would. It queues a zero-delay timer that finds the active
 * modal dialog, fills its fields by object name and clicks a button, and only then calls the hook.
 * The camera hook is checked on a fake camera: first an add, then an edit ended with Cancel. The
 * snapshot hook is checked by the message label it leaves in a window.
 */
#include "desktop/dialog_hooks.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "desktop/camera_dialog.h"
#include "desktop/dialog_test_support.h"
#include "stream/fake_camera.h"

namespace tolvik {
namespace {

// Answers the modal dialog the hook opens, as a person would: types into
// its fields and presses OK.
void AnswerNextDialog(const std::function<void(QDialog&)>& answer) {
  // A zero-delay timer fires only once an event loop runs, here the modal loop of the dialog the
  // hook opens, so this must be queued before the hook is called.
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
}

TEST(DialogHooks, CameraAddedAndEditedThroughTheDialog) {
  testing::TestApplication();
  testing::FakeCamera camera({testing::Attempt::kPlay});
  MemorySettingsStore store;
  DesktopHooks hooks = DialogDesktopHooks(store, testing::FakeMaker(camera));

  AnswerNextDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "cameraDialog");
    dialog.findChild<QComboBox*>("kind")->setCurrentIndex(static_cast<int>(CameraKind::kRtsp));
    testing::Type(dialog.findChild<QLineEdit*>("address"), "rtsp://192.0.2.5:8554/main");
    testing::Type(dialog.findChild<QLineEdit*>("user"), "viewer");
    testing::Type(dialog.findChild<QLineEdit*>("password"), "pw");
    dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
  });
  // A null existing record takes the add path of the hook.
  const std::optional<ServerRecord> added = hooks.editCamera(nullptr, nullptr);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->kind, kLoginKindRtsp);
  EXPECT_EQ(added->address, u"rtsp://192.0.2.5:8554/main");
  EXPECT_EQ(added->port, u"8554");
  EXPECT_EQ(added->user, u"viewer");
  EXPECT_EQ(added->password, u"pw");

  // Edit, Cancel: nothing to save.
  AnswerNextDialog([](QDialog& dialog) {
    testing::Type(dialog.findChild<QLineEdit*>("address"), "rtsp://192.0.2.6/");
    dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Cancel)->click();
  });
  // Passing the added record takes the edit path; Cancel answers nullopt even though the address
  // was changed, so the caller keeps what it had.
  EXPECT_FALSE(hooks.editCamera(nullptr, &*added).has_value());
}

TEST(DialogHooks, SnapshotShowsItsMessage) {
  testing::TestApplication();
  MemorySettingsStore store;
  DesktopHooks hooks = DialogDesktopHooks(store);
  QWidget window;
  window.resize(640, 480);
  // An empty path with a failure text; the message lands in the window as a child label named
  // snapshotText.
  hooks.snapshotTaken(&window, "", "the disk is full");
  auto* text = window.findChild<QLabel*>("snapshotText");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().endsWith(": the disk is full"));
}

}  // namespace
}  // namespace tolvik
