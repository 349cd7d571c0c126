// The history dialog (template 171): the saved records as a list of server,
// port and note, from which one can be taken over (OK) or deleted.
#pragma once

#include "platform/dialog_modal.h"
#include "records/login_dialog_records.h"

namespace tolvik {

class HistoryDialog : public ModalDialog {
 public:
  HistoryDialog(const DialogResources& instance, Window* owner, LoginRecords& records);

  bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override;

 protected:
  int FullScreenFailureResult() const override { return kIdCancel; }

 private:
  void OnInitDialog(DialogWindow& dialog);
  LoginRecords& records_;
};

}  // namespace tolvik
