// The short message a snapshot leaves at the bottom of the window: where the
// picture was stored, with a button that opens its folder, or why nothing was
// stored. It does not take the focus or block anything, and goes by itself
// after a few seconds (or with its close button). A new message replaces the
// one still shown.
#pragma once

#include <QString>
#include <functional>

#include "media/snapshot.h"

class QWidget;

namespace tolvik {

// How long the message stays.
inline constexpr int kSnapshotSavedMs = 6000;
inline constexpr int kSnapshotFailedMs = 10000;

// "Snapshot saved: PATH" / "Snapshot failed: REASON" in either language.
QString SnapshotMessageText(const SnapshotResult& result, bool english);
// The REASON alone ("the disk is full", ...).
QString SnapshotFailureText(const SnapshotResult& result, bool english);

// Opens a folder in the desktop's file manager (QDesktopServices by default).
using FolderOpener = std::function<void(const QString& folder)>;
FolderOpener DesktopFolderOpener();

// Shows the message over `window` (window thread only; a snapshot taken on
// a stream's thread posts its result here first). Returns the message widget,
// a child of `window`.
QWidget* ShowSnapshotFeedback(QWidget* window, const SnapshotResult& result, bool english,
                              FolderOpener openFolder = DesktopFolderOpener());
// The same for a stored file's path, or an empty path and the reason given.
QWidget* ShowSnapshotFeedback(QWidget* window, const std::string& path, const QString& failure,
                              bool english, FolderOpener openFolder = DesktopFolderOpener());

}  // namespace tolvik
