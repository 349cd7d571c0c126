/*
 * Keeps a dialog's controls in memory so that tests can run dialogs without a screen. The window's
 * constructor makes one Item for each template control that has an id. Every item method looks the
 * id up in that map, and an unknown id makes it do nothing or return an empty value, false, 0 or
 * -1. RunModal builds the window on its own stack and pushes it on the open list so that
 * ActiveDialog sees it. It then delivers WM_INITDIALOG to the handler, lets RunSteps drive the
 * dialog, and cancels it if nothing ended it.
 */
#include "platform/dialog_memory.h"

namespace tolvik {

MemoryDialogWindow::MemoryDialogWindow(MemoryDialogSystem& /*system*/,
                                       const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                       Rect screen, bool fullScreenWorks)
    : template_(dialogTemplate),
      handler_(handler),
      screen_(screen),
      fullScreenWorks_(fullScreenWorks),
      caption_(dialogTemplate.caption) {
  // Controls that share an id fill the same Item, so the later control's text, visibility and
  // place win. A control without an id gets no Item and cannot be reached later.
  for (const DialogControlTemplate& control : template_.controls) {
    if (control.id == kNoControlId) continue;
    Item& item = items_[control.id];
    item.text = control.text;
    item.visible = !(control.style & kDsHidden);
    // For example, place {0, 10, 10, 10} gives left 0, top 15, right 15 and bottom 30, because 10
    // × 6 / 4 and 10 × 12 / 8 both make 15.
    item.rect = DialogUnitsToPixels(control.place);
  }
}

bool MemoryDialogWindow::SetUpFullScreen() {
  // The outcome is fixed by the system's flag as it was when this window was made, so
  // SetFullScreenWorks affects only dialogs opened afterwards.
  fullScreen_ = fullScreenWorks_;
  return fullScreenWorks_;
}

void MemoryDialogWindow::EndDialog(int result) {
  // Only the first end counts. A Cancel that comes after OK leaves the result at OK.
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

MemoryDialogWindow::Item* MemoryDialogWindow::Find(int id) {
  auto found = items_.find(id);
  return found == items_.end() ? nullptr : &found->second;
}

const MemoryDialogWindow::Item* MemoryDialogWindow::FindItem(int id) const {
  auto found = items_.find(id);
  return found == items_.end() ? nullptr : &found->second;
}

void MemoryDialogWindow::SetItemText(int id, const std::u16string& text) {
  if (Item* item = Find(id)) item->text = text;
}

std::u16string MemoryDialogWindow::ItemText(int id) const {
  const Item* item = FindItem(id);
  if (!item) return {};
  // The text is cut to kDialogTextMax on reading, not on writing, so the full text stays stored.
  return item->text.substr(0, kDialogTextMax);
}

void MemoryDialogWindow::SetCheck(int id, bool checked) {
  if (Item* item = Find(id)) item->checked = checked;
}

bool MemoryDialogWindow::IsChecked(int id) const {
  const Item* item = FindItem(id);
  return item && item->checked;
}

void MemoryDialogWindow::SetFocus(int id) {
  // Only ids that have an Item can take the focus. An unknown id leaves the focus where it was.
  if (HasItem(id)) focus_ = id;
}

void MemoryDialogWindow::ShowItem(int id, bool visible) {
  if (Item* item = Find(id)) item->visible = visible;
}

bool MemoryDialogWindow::IsItemVisible(int id) const {
  const Item* item = FindItem(id);
  return item && item->visible;
}

void MemoryDialogWindow::MoveItem(int id, const Rect& rect) {
  if (Item* item = Find(id)) item->rect = rect;
}

Rect MemoryDialogWindow::ItemRect(int id) const {
  const Item* item = FindItem(id);
  return item ? item->rect : Rect{};
}

void MemoryDialogWindow::ListSetStyle(int id, bool gridLines, bool fullRowSelect) {
  if (Item* item = Find(id)) {
    item->gridLines = gridLines;
    item->fullRowSelect = fullRowSelect;
  }
}

void MemoryDialogWindow::ListSetRowHeight(int id, int pixels) {
  if (Item* item = Find(id)) item->rowHeight = pixels;
}

void MemoryDialogWindow::ListInsertColumn(int id, int column, const std::u16string& text, int width,
                                          TextAlign align) {
  Item* item = Find(id);
  if (!item || column < 0) return;
  // A column index past the end appends the column. With 2 columns, inserting at 7 puts the new
  // one at index 2.
  size_t at = std::min(static_cast<size_t>(column), item->columns.size());
  item->columns.insert(item->columns.begin() + static_cast<long>(at), Column{text, width, align});
}

int MemoryDialogWindow::ListColumnCount(int id) const {
  const Item* item = FindItem(id);
  return item ? static_cast<int>(item->columns.size()) : 0;
}

std::u16string MemoryDialogWindow::ListColumnText(int id, int column) const {
  const Item* item = FindItem(id);
  if (!item || column < 0 || column >= static_cast<int>(item->columns.size())) return {};
  return item->columns[static_cast<size_t>(column)].text;
}

int MemoryDialogWindow::ListColumnWidth(int id, int column) const {
  const Item* item = FindItem(id);
  if (!item || column < 0 || column >= static_cast<int>(item->columns.size())) return 0;
  return item->columns[static_cast<size_t>(column)].width;
}

int MemoryDialogWindow::ListInsertRow(int id, int row, const std::u16string& text) {
  Item* item = Find(id);
  if (!item || row < 0) return -1;
  size_t at = std::min(static_cast<size_t>(row), item->rows.size());
  // A new row starts with one cell, which holds `text`.
  item->rows.insert(item->rows.begin() + static_cast<long>(at), std::vector<std::u16string>{text});
  // A selection at or after the insertion point moves down with its row. With selection 2,
  // inserting at 1 makes it 3. A selection of -1 stays, since `at` is never negative.
  if (item->selection >= static_cast<int>(at)) ++item->selection;
  return static_cast<int>(at);
}

bool MemoryDialogWindow::ListSetCell(int id, int row, int column, const std::u16string& text) {
  Item* item = Find(id);
  if (!item || row < 0 || row >= static_cast<int>(item->rows.size()) || column < 0) return false;
  auto& cells = item->rows[static_cast<size_t>(row)];
  // Setting a cell past the row's last cell pads the row with empty cells. Cells that were never
  // set read back as empty.
  if (cells.size() <= static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)] = text;
  return true;
}

std::u16string MemoryDialogWindow::ListCell(int id, int row, int column) const {
  const Item* item = FindItem(id);
  if (!item || row < 0 || row >= static_cast<int>(item->rows.size()) || column < 0) return {};
  const auto& cells = item->rows[static_cast<size_t>(row)];
  return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)]
                                                    : std::u16string();
}

int MemoryDialogWindow::ListRowCount(int id) const {
  const Item* item = FindItem(id);
  return item ? static_cast<int>(item->rows.size()) : 0;
}

bool MemoryDialogWindow::ListDeleteRow(int id, int row) {
  Item* item = Find(id);
  if (!item || row < 0 || row >= static_cast<int>(item->rows.size())) return false;
  item->rows.erase(item->rows.begin() + row);
  // Deleting the selected row clears the selection. Deleting a row above it moves the selection up
  // by one, for example from 3 to 2 after deleting row 1.
  if (item->selection == row) {
    item->selection = -1;
  } else if (item->selection > row) {
    --item->selection;
  }
  return true;
}

int MemoryDialogWindow::ListSelection(int id) const {
  const Item* item = FindItem(id);
  return item ? item->selection : -1;
}

bool MemoryDialogWindow::ListSelectRow(int id, int row) {
  Item* item = Find(id);
  if (!item || row < 0 || row >= static_cast<int>(item->rows.size())) return false;
  item->selection = row;
  // Selecting a row also gives the list the focus.
  focus_ = id;
  return true;
}

bool MemoryDialogWindow::ListEnsureVisible(int id, int row) {
  Item* item = Find(id);
  if (!item || row < 0 || row >= static_cast<int>(item->rows.size())) return false;
  item->scrolledTo = row;
  return true;
}

// The id goes in as the low word, which ModalDialog reads back with LowWord.
LParam MemoryDialogWindow::SendCommand(int id, uint16_t notification) {
  return Deliver(kWmCommand, MakeWParam(static_cast<uint16_t>(id), notification), 0);
}

LParam MemoryDialogWindow::Deliver(uint32_t message, WParam wParam, LParam lParam) {
  LParam result = 0;
  // The handler's boolean return is ignored. The caller gets only what the handler wrote into
  // `result`, or 0 if it wrote nothing.
  handler_.ProcessDialogMessage(*this, message, wParam, lParam, result);
  return result;
}

int MemoryDialogSystem::RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                 Window*) {
  // The number is recorded before the window exists, so Opened lists every template that RunModal
  // was given.
  opened_.push_back(dialogTemplate.number);
  MemoryDialogWindow dialog(*this, dialogTemplate, handler, screen_, fullScreenWorks_);
  // The pointer is to a stack object and is popped before returning. A nested RunModal pushes on
  // top of it, so ActiveDialog gives the innermost dialog.
  open_.push_back(&dialog);
  dialog.Deliver(kWmInitDialog, 0, 0);
  RunSteps(dialog);
  // A dialog that its steps left open is counted and ended with Cancel, and that becomes its
  // result.
  if (!dialog.HasEnded()) {
    ++unfinished_;
    dialog.EndDialog(kIdCancel);
  }
  open_.pop_back();
  return dialog.Result();
}

DialogWindow* MemoryDialogSystem::ActiveDialog() { return open_.empty() ? nullptr : open_.back(); }

}  // namespace tolvik
