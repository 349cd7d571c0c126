// The program's dialog templates and the dialog commands the main window
// starts: the settings (login) dialog, the About dialog and the help page.
#pragma once

#include "platform/dialog_template.h"
#include "platform/window.h"
#include "ui/main_window.h"

namespace tolvik {

// Templates 103 (About), 163 (login) and 171 (history).
const DialogResources& AppDialogResources();

// The login dialog over the record file, modal; returns the number it ended
// with (1 for OK).
int RunSettingsDialog(Window* owner);
void RunAboutDialog(Window* owner);
// The saved logins (the login dialog's History), on their own.
void RunHistoryDialog(Window* owner);

// Fills the main window's dialog hooks: settings, About, help, and the
// input-panel button (nothing to hide here).
void InstallDialogHooks(MainWindow::Hooks& hooks);

}  // namespace tolvik
