/*
 * Builds the program's dialog template set once and runs the About, login and history dialogs
 * modally over it. It also fills the main window's hooks with these runners and with the help and
 * input-panel calls. The login and history dialogs both work over the same login record store.
 */
#include "ui/dialog_hooks.h"

#include "platform/dialog.h"
#include "ui/about_dialog.h"
#include "ui/help.h"
#include "ui/history_dialog.h"
#include "ui/login_dialog.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {

const DialogResources& AppDialogResources() {
  // The set is built on the first call and kept for the life of the program. Later calls return
  // the same object.
  static const DialogResources resources = [] {
    DialogResources r;
    r.Add(AboutDialogTemplate());
    AddLoginDialogTemplates(r);
    return r;
  }();
  return resources;
}

int RunSettingsDialog(Window* owner) {
  LoginDialog dialog(AppDialogResources(), owner, LoginDialogRecordStore());
  return dialog.DoModal();
}

void RunAboutDialog(Window* owner) {
  AboutDialog dialog(AppDialogResources(), owner);
  dialog.DoModal();
}

void RunHistoryDialog(Window* owner) {
  HistoryDialog dialog(AppDialogResources(), owner, LoginDialogRecordStore());
  dialog.DoModal();
}

void InstallDialogHooks(MainWindow::Hooks& hooks) {
  // Both dialogs are owned by the foreground window of the moment.
  hooks.settingsDialog = [](Window&) { return RunSettingsDialog(nullptr); };
  hooks.aboutDialog = [](Window&) { RunAboutDialog(nullptr); };
  hooks.historyDialog = [](Window&) { RunHistoryDialog(nullptr); };
  hooks.openHelp = [] { OpenHelp(); };
  // Hiding the input panel is handled by hiding the dialog system's input-panel button.
  hooks.hideInputPanel = [] { GetDialogSystem().ShowInputPanelButton(false); };
}

}  // namespace tolvik
