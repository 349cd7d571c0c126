// What the login and history dialogs share: the saved records they work on,
// Cancel as the result when the full-screen form fails, their own set-up
// after the base's on WM_INITDIALOG, and the input panel's button shown before
// each command they handle.
#pragma once

#include "platform/dialog_modal.h"
#include "records/login_dialog_records.h"

namespace tolvik {

class RecordsDialog : public ModalDialog {
 public:
  RecordsDialog(const DialogResources& instance, Window* owner, int templateNumber,
                LoginRecords& records)
      : ModalDialog(instance, owner, templateNumber), records_(records) {}

  bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) final;

 protected:
  int FullScreenFailureResult() const override { return kIdCancel; }
  virtual void OnInitDialog(DialogWindow& dialog) = 0;
  // A command by its control number; false when the dialog does not handle it.
  virtual bool OnCommand(DialogWindow& dialog, int id) = 0;

  LoginRecords& records_;
};

}  // namespace tolvik
