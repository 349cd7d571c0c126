/*
 * Builds the snapshot message's text and shows it as a small panel over the window.
 * SnapshotFailureText turns a failure kind and an errno into a reason. It uses a translated phrase
 * for errors a person can mend, and the system's strerror text for any other error.
 * SnapshotMessageText puts the saved path or that reason after a heading. ShowSnapshotFeedback
 * discards any earlier panel it finds by name. It then builds a label, an open-folder button when
 * saved, and a close button, places the panel near the bottom edge, and deletes it after a timer.
 */
#include "desktop/snapshot_dialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "desktop/dialog_style.h"
#include "desktop/dialog_texts.h"

namespace tolvik {
namespace {

// Both the search for the previous message and the style sheet's #snapshotFeedback selector use
// this name, so the two must stay equal.
constexpr char kFeedbackName[] = "snapshotFeedback";

// Why a file or folder could not be made, for the errors a person can mend.
const DialogText* ErrorReason(int error) {
  // nullptr sends the caller to strerror instead.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return &texts::kDiskFull;
    case EACCES:
    case EPERM:
      return &texts::kNoPermission;
    case EROFS:
      return &texts::kReadOnly;
    case ENOENT:
    case ENOTDIR:
      return &texts::kNoSuchFolder;
    default:
      return nullptr;
  }
}

// The message's place: centred near the window's bottom edge.
void Place(QWidget* message, QWidget* window) {
  message->adjustSize();
  // At most the window's width minus 24, leaving 12 px each side: a hint of 900 in an 800-wide
  // window gives 776 and x = 12.
  const int width = std::min(message->sizeHint().width(), window->width() - 24);
  message->resize(width, message->sizeHint().height());
  // For an 800x600 window and a 400x40 message: x = 200, y = 600 - 40 - 24 = 536.
  message->move((window->width() - width) / 2, window->height() - message->height() - 24);
}

}  // namespace

QString SnapshotFailureText(const SnapshotResult& result, bool english) {
  QString reason;
  switch (result.failure) {
    case SnapshotFailure::kNoPicture:
      // No picture has no errno, so it returns without a parenthesis.
      return Pick(texts::kNoPicture, english);
    case SnapshotFailure::kCannotCreateFolder:
      reason = Pick(texts::kCannotCreateFolder, english);
      break;
    case SnapshotFailure::kCannotWriteFile:
    // kNone only reaches here without a path, which counts as a write failure.
    case SnapshotFailure::kNone:
      reason = Pick(texts::kCannotWriteFile, english);
      break;
  }
  // ENOSPC appends the disk-full phrase in parentheses; EIO has no phrase and falls to strerror; 0
  // appends nothing.
  if (const DialogText* why = ErrorReason(result.error)) {
    reason += " (" + Pick(*why, english) + ")";
  } else if (result.error != 0) {
    reason += " (" + QString::fromLocal8Bit(std::strerror(result.error)) + ")";
  }
  return reason;
}

QString SnapshotMessageText(const SnapshotResult& result, bool english) {
  // A message counts as saved only with no failure and a non-empty path.
  if (result.failure == SnapshotFailure::kNone && !result.path.empty()) {
    return Pick(texts::kSnapshotSaved, english) + ": " + QString::fromStdString(result.path);
  }
  return Pick(texts::kSnapshotFailed, english) + ": " + SnapshotFailureText(result, english);
}

FolderOpener DesktopFolderOpener() {
  return [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
}

QWidget* ShowSnapshotFeedback(QWidget* window, const SnapshotResult& result, bool english,
                              FolderOpener openFolder) {
  // Reduces to the second overload: a path means saved, otherwise an empty path and the reason.
  const bool saved = result.failure == SnapshotFailure::kNone && !result.path.empty();
  return ShowSnapshotFeedback(window, saved ? result.path : std::string(),
                              saved ? QString() : SnapshotFailureText(result, english), english,
                              std::move(openFolder));
}

QWidget* ShowSnapshotFeedback(QWidget* window, const std::string& path, const QString& failure,
                              bool english, FolderOpener openFolder) {
  // Hidden at once because deleteLater runs later. The name is cleared so that the old panel is
  // not found as the current one, and the style selector no longer matches it before it goes.
  if (QWidget* old = window->findChild<QWidget*>(kFeedbackName, Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
    old->setObjectName(QString());
  }
  const bool saved = !path.empty();
  auto* message = new QFrame(window);
  message->setObjectName(kFeedbackName);
  message->setFrameShape(QFrame::StyledPanel);
  message->setAutoFillBackground(true);
  message->setStyleSheet(QString(kDialogRoleStyle) +
                         "QFrame#snapshotFeedback { background-color: palette(button);"
                         " border: 1px solid palette(mid); border-radius: 4px; }");
  message->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(message);
  layout->setContentsMargins(12, 8, 8, 8);
  auto* text = new QLabel(saved ? Pick(texts::kSnapshotSaved, english) + ": " +
                                      QString::fromStdString(path)
                                : Pick(texts::kSnapshotFailed, english) + ": " + failure);
  text->setObjectName("snapshotText");
  // An empty role for a saved message and "error" for a failure, as a property a style sheet can
  // select on.
  text->setProperty("role", saved ? "" : "error");
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text, 1);
  if (saved) {
    auto* open = new QPushButton(Pick(texts::kOpenFolder, english));
    open->setObjectName("openFolder");
    open->setFocusPolicy(Qt::NoFocus);
    // The file's folder: "/a/photo/1.jpg" gives "/a/photo".
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    // The message is the connection's context, so the connection ends with it.
    QObject::connect(open, &QPushButton::clicked, message,
                     [openFolder, folder] { openFolder(folder); });
    layout->addWidget(open);
  }
  auto* close = new QToolButton;
  close->setObjectName("closeFeedback");
  close->setText(QString::fromUtf16(u"✕"));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  close->setToolTip(Pick(texts::kClose, english));
  QObject::connect(close, &QToolButton::clicked, message, &QWidget::deleteLater);
  layout->addWidget(close);

  // Placed after every child is added, so the size hint counts the button and the close mark.
  Place(message, window);
  message->show();
  message->raise();
  // 6000 ms when saved and 10000 ms on failure. The timer's context is the message, so a message
  // already closed ends the timer too.
  QTimer::singleShot(saved ? kSnapshotSavedMs : kSnapshotFailedMs, message, &QWidget::deleteLater);
  return message;
}

}  // namespace tolvik
