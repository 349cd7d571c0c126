/*
 * Runs a dialog from a template number through the process-wide dialog system and gives the
 * standard handling of its messages. DoModal hands this object to RunModal as the handler.
 * ProcessDialogMessage stores the window on each message so that EndDialog can reach it, and
 * DoModal clears it once RunModal returns.
 */
#include "platform/dialog_modal.h"

namespace tolvik {

ModalDialog::ModalDialog(const DialogResources& instance, Window* owner, int templateNumber,
                         std::u16string caption)
    : instance_(instance),
      owner_(owner),
      templateNumber_(templateNumber),
      caption_(std::move(caption)) {}

int ModalDialog::DoModal() {
  const DialogTemplate* dialogTemplate = instance_.Find(templateNumber_);
  // A missing template returns -1 before the system is asked, so the dialog is never recorded as
  // opened.
  if (!dialogTemplate) return -1;
  int result = GetDialogSystem().RunModal(*dialogTemplate, *this, owner_);
  dialog_ = nullptr;
  return result;
}

bool ModalDialog::ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam,
                                       LParam, LParam& result) {
  dialog_ = &dialog;
  GetDialogSystem().ShowInputPanelButton(true);
  switch (message) {
    case kWmInitDialog:
      if (!dialog.SetUpFullScreen()) EndDialog(FullScreenFailureResult());
      if (!caption_.empty()) dialog.SetCaption(caption_);
      result = 1;
      return true;
    case kWmCommand:
      if (LowWord(wParam) == kIdOk) {
        EndDialog(kIdOk);
        return true;
      }
      if (LowWord(wParam) == kIdCancel) {
        EndDialog(kIdCancel);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void ModalDialog::EndDialog(int result) {
  if (dialog_) dialog_->EndDialog(result);
}

}  // namespace tolvik
