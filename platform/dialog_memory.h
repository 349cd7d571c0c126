// An in-memory realisation of the dialog side for unit tests: dialogs keep
// their controls in memory, run their queued steps (DialogSystem::QueueStep)
// as the person's answers, and end with Cancel (2) when the steps run out.
// Message boxes go through the message box service (platform/message_box.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"

namespace tolvik {

class MemoryDialogWindow final : public DialogWindow {
 public:
  struct Column {
    std::u16string text;
    int width = 0;
    TextAlign align = TextAlign::kLeft;
  };
  struct Item {
    std::u16string text;
    bool checked = false;
    bool visible = true;
    Rect rect;
    // Report list.
    bool gridLines = false;
    bool fullRowSelect = false;
    int rowHeight = 0;
    std::vector<Column> columns;
    std::vector<std::vector<std::u16string>> rows;
    int selection = -1;
    int scrolledTo = -1;
  };

  MemoryDialogWindow(class MemoryDialogSystem& system, const DialogTemplate& dialogTemplate,
                     DialogHandler& handler, Rect screen, bool fullScreenWorks);

  const DialogTemplate& Template() const override { return template_; }
  Rect ScreenRect() const override { return screen_; }
  void SetCaption(const std::u16string& caption) override { caption_ = caption; }
  std::u16string Caption() const override { return caption_; }
  bool SetUpFullScreen() override;
  bool IsFullScreen() const override { return fullScreen_; }
  void EndDialog(int result) override;
  bool HasEnded() const override { return ended_; }
  int Result() const { return result_; }

  bool HasItem(int id) const override { return items_.count(id) != 0; }
  void SetItemText(int id, const std::u16string& text) override;
  std::u16string ItemText(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void SetFocus(int id) override;
  int Focus() const override { return focus_; }
  void ShowItem(int id, bool visible) override;
  bool IsItemVisible(int id) const override;
  void MoveItem(int id, const Rect& rect) override;
  Rect ItemRect(int id) const override;

  // Timers only remember their period: tests send WM_TIMER through Deliver.
  void SetTimer(int id, int ms) override { timers_[id] = ms; }
  void KillTimer(int id) override { timers_.erase(id); }
  bool HasTimer(int id) const { return timers_.count(id) != 0; }

  void ListSetStyle(int id, bool gridLines, bool fullRowSelect) override;
  void ListSetRowHeight(int id, int pixels) override;
  void ListInsertColumn(int id, int column, const std::u16string& text, int width,
                        TextAlign align) override;
  int ListColumnCount(int id) const override;
  std::u16string ListColumnText(int id, int column) const override;
  int ListColumnWidth(int id, int column) const override;
  int ListInsertRow(int id, int row, const std::u16string& text) override;
  bool ListSetCell(int id, int row, int column, const std::u16string& text) override;
  std::u16string ListCell(int id, int row, int column) const override;
  int ListRowCount(int id) const override;
  bool ListDeleteRow(int id, int row) override;
  int ListSelection(int id) const override;
  bool ListSelectRow(int id, int row) override;
  bool ListEnsureVisible(int id, int row) override;

  LParam SendCommand(int id, uint16_t notification = kBnClicked) override;

  // Sends any message to the handler (WM_INITDIALOG among them).
  LParam Deliver(uint32_t message, WParam wParam, LParam lParam);
  const Item* FindItem(int id) const;

 private:
  Item* Find(int id);

  DialogTemplate template_;
  DialogHandler& handler_;
  Rect screen_;
  bool fullScreenWorks_;
  std::u16string caption_;
  std::map<int, Item> items_;
  std::map<int, int> timers_;
  int focus_ = kNoControlId;
  bool fullScreen_ = false;
  bool ended_ = false;
  int result_ = 0;
};

class MemoryDialogSystem final : public DialogSystem {
 public:
  explicit MemoryDialogSystem(Rect screen = Rect{0, 0, 240, 320}) : screen_(screen) {}

  int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler,
               Window* owner) override;
  DialogWindow* ActiveDialog() override;
  // Remembers the request and opens nothing.
  bool OpenDocument(const std::string& path) override {
    RememberDocument(path);
    return true;
  }

  // Test controls.
  // Template numbers of the dialogs run, in order.
  const std::vector<int>& Opened() const { return opened_; }
  // Dialogs that were still open when their steps ran out (and were cancelled).
  int Unfinished() const { return unfinished_; }
  // Makes the full-screen set-up fail, to test that path.
  void SetFullScreenWorks(bool works) { fullScreenWorks_ = works; }

 private:
  Rect screen_;
  bool fullScreenWorks_ = true;
  std::vector<MemoryDialogWindow*> open_;
  std::vector<int> opened_;
  int unfinished_ = 0;
};

}  // namespace tolvik
