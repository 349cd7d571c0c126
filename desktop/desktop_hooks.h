// What the desktop windows ask of the dialogs: adding or editing a camera,
// the preferences, the about box, and telling the user where a snapshot went.
// The application fills them in (DefaultDesktopHooks until the dialogs
// exist); a test hands in its own.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "shell/session_settings.h"

class QWidget;

namespace tolvik {

struct DesktopHooks {
  // Adds (`existing` null) or edits a camera: the login to save, or nothing
  // when the user cancelled. The caller saves it.
  std::function<std::optional<ServerRecord>(QWidget* parent, const ServerRecord* existing)>
      editCamera;
  std::function<void(QWidget* parent)> preferences;
  std::function<void(QWidget* parent)> about;
  // After a snapshot: its path, or an empty path and why it failed.
  std::function<void(QWidget* parent, const std::string& path, const QString& failure)>
      snapshotTaken;
};

// Plain stand-ins: a camera entered as one address line, a short about
// box, a status message for snapshots.
DesktopHooks DefaultDesktopHooks();

}  // namespace tolvik
