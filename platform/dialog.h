// The dialog side of the windowing interface: modal dialogs built from
// templates (platform/dialog_template.h), their controls (edit fields, a combo
// box with an edit field, check boxes, radio buttons, a list in report view),
// the handheld's full-screen dialog form with a Done button, and message boxes.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace tolvik {

enum : uint32_t { kWmInitDialog = 0x0110 };

// Texts taken from edit fields are cut to this many characters (a 260-unit
// buffer with its terminator).
constexpr size_t kDialogTextMax = 259;

class DialogWindow;

// The message handler of a dialog (its dialog procedure).
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // Returns true when the message was handled, with its result in `result`.
  virtual bool ProcessDialogMessage(DialogWindow& dialog, uint32_t message, WParam wParam,
                                    LParam lParam, LParam& result) = 0;
};

// One open dialog, as its handler and a person (or a script) see it.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  virtual const DialogTemplate& Template() const = 0;
  // The area a full-screen dialog fills (the handheld's screen).
  virtual Rect ScreenRect() const = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
  virtual std::u16string Caption() const = 0;

  // The handheld shell's full-screen form: a Done button in the title bar,
  // full screen, input panel down, no menu bar. False when it failed.
  virtual bool SetUpFullScreen() = 0;
  virtual bool IsFullScreen() const = 0;

  // Ends the modal run with the result once the current message is handled.
  virtual void EndDialog(int result) = 0;
  virtual bool HasEnded() const = 0;

  // Controls by id.
  virtual bool HasItem(int id) const = 0;
  virtual void SetItemText(int id, const std::u16string& text) = 0;
  // At most kDialogTextMax characters.
  virtual std::u16string ItemText(int id) const = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;
  // Checks `id` and clears the other radio buttons with ids first..last.
  void CheckRadioButton(int first, int last, int id);
  virtual void SetFocus(int id) = 0;
  virtual int Focus() const = 0;  // kNoControlId when none
  virtual void ShowItem(int id, bool visible) = 0;
  virtual bool IsItemVisible(int id) const = 0;
  // Pixels, relative to the dialog's client area.
  virtual void MoveItem(int id, const Rect& rect) = 0;
  virtual Rect ItemRect(int id) const = 0;

  // A timer that sends WM_TIMER (wParam: the id) to the handler every `ms`
  // milliseconds on the user-interface thread until it is killed or the
  // dialog closes; setting an id again restarts it.
  virtual void SetTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;

  // The list in report view.
  virtual void ListSetStyle(int id, bool gridLines, bool fullRowSelect) = 0;
  virtual void ListSetRowHeight(int id, int pixels) = 0;
  virtual void ListInsertColumn(int id, int column, const std::u16string& text, int width,
                                TextAlign align) = 0;
  virtual int ListColumnCount(int id) const = 0;
  virtual std::u16string ListColumnText(int id, int column) const = 0;
  virtual int ListColumnWidth(int id, int column) const = 0;
  // Inserts a row with the text of column 0; returns its index or -1.
  virtual int ListInsertRow(int id, int row, const std::u16string& text) = 0;
  virtual bool ListSetCell(int id, int row, int column, const std::u16string& text) = 0;
  virtual std::u16string ListCell(int id, int row, int column) const = 0;
  virtual int ListRowCount(int id) const = 0;
  virtual bool ListDeleteRow(int id, int row) = 0;
  virtual int ListSelection(int id) const = 0;  // -1 when none
  // Selects and focuses the row; false when there is no such row.
  virtual bool ListSelectRow(int id, int row) = 0;
  virtual bool ListEnsureVisible(int id, int row) = 0;

  // A message box over the dialog, through the process's message box service
  // (platform/message_box.h), with the handheld's style bits.
  int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);

  // Delivers WM_COMMAND with the id and notification to the dialog's handler.
  virtual LParam SendCommand(int id, uint16_t notification = kBnClicked) = 0;

  // What a person does, for scripts and tests: typing replaces the text as
  // typed (a digits-only field drops other characters); a click toggles a
  // check box, selects a radio button and then sends the command; picking a
  // row selects it.
  void UserType(int id, const std::u16string& text);
  void UserClick(int id);
  bool UserSelectRow(int id, int row);
};

// Runs dialogs and their message boxes.
class DialogSystem {
 public:
  virtual ~DialogSystem() = default;

  // Creates the dialog from the template (owned by `owner`, or by the
  // foreground window when null), sends WM_INITDIALOG to the handler and runs
  // it modally; returns the number it was ended with, -1 when it could not be
  // created.
  virtual int RunModal(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                       Window* owner) = 0;
  // The innermost open dialog, or null.
  virtual DialogWindow* ActiveDialog() = 0;

  // The handheld's input-panel button has no counterpart here: showing and
  // hiding it do nothing.
  void ShowInputPanelButton(bool) {}

  // Opens a local file (a web page) with the desktop's handler for it, without
  // waiting. The base starts "xdg-open" with the path as its one argument (no
  // shell); false when it could not be started. Every request is remembered.
  virtual bool OpenDocument(const std::string& path);
  const std::vector<std::string>& OpenedDocuments() const { return documents_; }

  // Steps for the dialogs that open next, for scripts and tests: after a
  // dialog's WM_INITDIALOG, queued steps run one by one on the then innermost
  // dialog until the queue is empty or that dialog has ended. A step that opens
  // a nested dialog hands the following steps to it.
  using Step = std::function<void(DialogWindow&)>;
  void QueueStep(Step step) { steps_.push_back(std::move(step)); }
  bool HasSteps() const { return !steps_.empty(); }
  void ClearSteps() { steps_.clear(); }

 protected:
  // Runs the queued steps on `dialog` while it is open.
  void RunSteps(DialogWindow& dialog);
  void RememberDocument(const std::string& path) { documents_.push_back(path); }

 private:
  std::deque<Step> steps_;
  std::vector<std::string> documents_;
};

// A message box with the handheld's style bits (kMbYesNo, kMbIconExclamation,
// kMbTopmost) through the process's message box service; returns kIdOk,
// kIdYes or kIdNo.
int ShowMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);

// A message box service that shows its boxes with a window's MessageBox, so
// that every box of the process shares that window's queued answers. Given
// the window through a getter, it answers declined while there is none.
class WindowMessageBoxService : public MessageBoxService {
 public:
  explicit WindowMessageBoxService(std::function<Window*()> window) : window_(std::move(window)) {}
  explicit WindowMessageBoxService(Window& window) : window_([&window] { return &window; }) {}
  int Ask(const std::u16string& caption, const std::u16string& text, MessageBoxButtons buttons,
          MessageBoxIcon icon, bool topMost) override;

 private:
  std::function<Window*()> window_;
};

// The process-wide dialog system. Until SetDialogSystem is called it is an
// in-memory one (platform/dialog_memory.h).
DialogSystem& GetDialogSystem();
void SetDialogSystem(std::unique_ptr<DialogSystem> system);

}  // namespace tolvik
