/*
 * Fills the history list from the login records when the dialog opens, and turns OK, Cancel and
 * Delete into record selection, closing and deletion.
 */
#include "ui/history_dialog.h"

#include "shell/status_texts.h"
#include "ui/login_dialog_texts.h"

namespace tolvik {
namespace {
constexpr int kRowHeight = 16;  // the rows' 1 x 16 image list
constexpr int kListHeightPercent = 58;
}  // namespace

HistoryDialog::HistoryDialog(const DialogResources& instance, Window* owner, LoginRecords& records)
    : RecordsDialog(instance, owner, kHistoryDialogTemplate, records) {}

bool HistoryDialog::OnCommand(DialogWindow& dialog, int id) {
  switch (id) {
    case kHistoryOk: {
      int row = dialog.ListSelection(kHistoryList);
      // With no selection, the first record is taken. The dialog closes only when SelectRecord
      // succeeds; otherwise it stays open.
      if (records_.SelectRecord(row < 0 ? 0 : row)) EndDialog(kIdOk);
      return true;
    }
    case kHistoryCancel:
      EndDialog(kIdCancel);
      return true;
    case kHistoryDelete: {
      int row = dialog.ListSelection(kHistoryList);
      // The list row is removed only after its record has been deleted, so list rows and records
      // keep the same indexes.
      if (records_.DeleteRecord(row)) {
        dialog.ListDeleteRow(kHistoryList, row);
      }
      return true;
    }
    default:
      // Returning false leaves other command ids to the caller's handling.
      return false;
  }
}

void HistoryDialog::OnInitDialog(DialogWindow& dialog) {
  Rect screen = dialog.ScreenRect();
  dialog.ListSetStyle(kHistoryList, true, true);
  dialog.ListSetRowHeight(kHistoryList, kRowHeight);
  // The list spans the full width and 58 percent of the height; a 320-pixel-high screen gives 320
  // * 58 / 100 = 185 pixels.
  dialog.MoveItem(kHistoryList,
                  Rect{0, 0, screen.Width(), screen.Height() * kListHeightPercent / 100});

  bool english = IsEnglish();
  int column = 0;
  for (const ListColumnText& text : kHistoryColumns) {
    // A column with width 0 takes the screen width left over after the fixed columns.
    int width = text.width ? text.width : screen.Width() - kHistoryColumnsFixedWidth;
    dialog.ListInsertColumn(kHistoryList, column++, english ? text.english : text.chinese, width,
                            TextAlign::kLeft);
  }
  // Control texts are replaced only for English; otherwise the template's texts stay as they are.
  if (english) {
    for (const ControlText& text : kHistoryTexts) dialog.SetItemText(text.id, text.english);
  }

  int row = 0;
  for (const RecordRow& record : records_.ListRecords()) {
    int at = dialog.ListInsertRow(kHistoryList, row, record.server);
    // Filling stops at the first failed insert, so the rows already shown stay contiguous from 0.
    if (at < 0) break;
    dialog.ListSetCell(kHistoryList, at, 1, record.port);
    dialog.ListSetCell(kHistoryList, at, 2, record.note);
    ++row;
  }
  // The list is scrolled to the top only when row 0 could be selected, which fails on an empty
  // list.
  if (dialog.ListSelectRow(kHistoryList, 0)) dialog.ListEnsureVisible(kHistoryList, 0);
}

}  // namespace tolvik
