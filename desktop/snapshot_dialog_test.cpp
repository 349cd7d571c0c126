/*
 * Checks the snapshot message's texts in both languages: saved, no picture, an errno with a
 * phrase, and one without. It then checks the shown message. The panel lies inside the window and
 * takes no focus. Its button hands the picture's folder to the given opener. A second message
 * leaves exactly one feedback child.
 */
#include "desktop/snapshot_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cerrno>

#include "desktop/dialog_test_support.h"

namespace tolvik {
namespace {

TEST(SnapshotFeedback, SaysWhereOrWhy) {
  EXPECT_EQ(SnapshotMessageText(SnapshotResult{"/a/photo/1.jpg"}, true),
            "Snapshot saved: /a/photo/1.jpg");
  EXPECT_EQ(SnapshotMessageText(SnapshotResult{{}, SnapshotFailure::kNoPicture, 0}, false),
            QString::fromUtf16(u"快照失败: 还没有画面"));
  // ENOENT maps to the no-such-folder phrase, put in parentheses after the create-folder reason.
  EXPECT_EQ(SnapshotMessageText(SnapshotResult{{}, SnapshotFailure::kCannotCreateFolder, ENOENT},
                                true),
            "Snapshot failed: the folder cannot be created (the folder does not exist)");
  EXPECT_EQ(SnapshotMessageText(SnapshotResult{{}, SnapshotFailure::kCannotWriteFile, ENOSPC},
                                false),
            QString::fromUtf16(u"快照失败: 无法写入文件 (磁盘已满)"));
  // An error a person cannot mend is named as the system names it.
  EXPECT_TRUE(SnapshotMessageText(SnapshotResult{{}, SnapshotFailure::kCannotWriteFile, EIO},
                                  true)
                  .startsWith("Snapshot failed: the file cannot be written (I"));
}

TEST(SnapshotFeedback, OpensTheFolderAndGivesWayToTheNext) {
  testing::TestApplication();
  QWidget window;
  window.resize(800, 600);
  window.show();
  QString opened;
  QWidget* first = ShowSnapshotFeedback(
      &window, SnapshotResult{"/a/photo/1.jpg"}, true,
      [&opened](const QString& folder) { opened = folder; });
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  // Checks the placement's margins: the panel must lie wholly inside the 800x600 window.
  EXPECT_TRUE(window.rect().contains(first->geometry()));
  first->findChild<QPushButton*>("openFolder")->click();
  EXPECT_EQ(opened, "/a/photo");
  // The window keeps the focus: the message takes none.
  EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);

  QWidget* second = ShowSnapshotFeedback(
      &window, SnapshotResult{{}, SnapshotFailure::kCannotWriteFile, EACCES}, true,
      [](const QString&) {});
  // A failure gets no open-folder button.
  EXPECT_EQ(second->findChild<QPushButton*>("openFolder"), nullptr);
  testing::WaitFor([] { return false; }, 50);
  // The count is 1 because the first panel lost its object name at once, whether or not its
  // deletion has run.
  EXPECT_EQ(window.findChildren<QWidget*>("snapshotFeedback", Qt::FindDirectChildrenOnly).size(), 1);
}

}  // namespace
}  // namespace tolvik
