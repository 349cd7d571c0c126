/*
 * Routes dialog messages: commands go to OnCommand by their low word, everything else goes to the
 * base dialog.
 */
#include "ui/records_dialog.h"

namespace tolvik {

bool RecordsDialog::ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam,
                                         LParam lParam, LParam& result) {
  if (message == kWmInitDialog) {
    // The base runs first; its return value is dropped and the message always counts as handled.
    ModalDialog::ProcessDialogMessage(dialog, message, wParam, lParam, result);
    OnInitDialog(dialog);
    return true;
  }
  if (message != kWmCommand) {
    return ModalDialog::ProcessDialogMessage(dialog, message, wParam, lParam, result);
  }
  GetDialogSystem().ShowInputPanelButton(true);
  return OnCommand(dialog, LowWord(wParam));
}

}  // namespace tolvik
