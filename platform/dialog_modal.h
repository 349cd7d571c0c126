// The base of every dialog of the client: a template number, the program's
// templates, an owner and an optional caption. DoModal runs the dialog and
// returns the number it ended with; OK ends it with 1, Cancel with 2.
#pragma once

#include <string>

#include "platform/dialog.h"

namespace tolvik {

class ModalDialog : public DialogHandler {
 public:
  // `owner` null: owned by the foreground window.
  ModalDialog(const DialogResources& instance, Window* owner, int templateNumber,
              std::u16string caption = {});
  ~ModalDialog() override = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Runs the dialog with the template of its number; -1 when there is no such
  // template or the dialog cannot be created.
  virtual int DoModal();

  // The dialog's message handling: every message first shows the input-panel
  // button; WM_INITDIALOG sets up the full-screen form (when that fails the
  // dialog ends at once with FullScreenFailureResult()) and the caption;
  // commands 1 and 2 end the dialog with 1 and 2.
  bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override;
  virtual void EndDialog(int result);

  int TemplateNumber() const { return templateNumber_; }
  const DialogResources& Instance() const { return instance_; }
  Window* Owner() const { return owner_; }
  // The open dialog, from WM_INITDIALOG until DoModal returns; else null.
  DialogWindow* Dialog() const { return dialog_; }

 protected:
  virtual int FullScreenFailureResult() const { return kIdOk; }

 private:
  const DialogResources& instance_;
  Window* owner_;
  int templateNumber_;
  std::u16string caption_;
  DialogWindow* dialog_ = nullptr;
};

}  // namespace tolvik
