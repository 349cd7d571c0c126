// The history dialog (template 171): the saved records as a list of server,
// port and note, from which one can be taken over (OK) or deleted.
#pragma once

#include "ui/records_dialog.h"

namespace tolvik {

class HistoryDialog : public RecordsDialog {
 public:
  HistoryDialog(const DialogResources& instance, Window* owner, LoginRecords& records);

 private:
  void OnInitDialog(DialogWindow& dialog) override;
  bool OnCommand(DialogWindow& dialog, int id) override;
};

}  // namespace tolvik
