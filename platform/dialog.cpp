/*
 * Implements the non-virtual DialogWindow helpers that act like a person using the controls, the
 * message box routing, and DialogSystem's document opening and queued-step runner. Clicks and
 * typing go through the dialog template for control kinds and styles, then through the virtual
 * control methods and SendCommand. Message boxes map the handheld style bits to buttons and an
 * icon and pass them to the process's message box service; WindowMessageBoxService maps them back
 * into style bits for a window.
 */
#include "platform/dialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tolvik {
namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

// Only radio buttons whose ids fall inside first..last are touched; an id outside the range just
// clears them all.
void DialogWindow::CheckRadioButton(int first, int last, int id) {
  for (const DialogControlTemplate& control : Template().controls) {
    if (control.kind == DialogControlKind::kRadioButton && control.id >= first &&
        control.id <= last) {
      SetCheck(control.id, control.id == id);
    }
  }
}

void DialogWindow::UserType(int id, const std::u16string& text) {
  const DialogControlTemplate* control = Template().Find(id);
  std::u16string typed;
  for (char16_t c : text) {
    // The filter applies only to controls styled digits-only; an id missing from the template
    // still gets its text set, unfiltered.
    if (control && (control->style & kDsDigitsOnly) && !IsDigit(c)) continue;
    typed.push_back(c);
  }
  SetItemText(id, typed);
}

void DialogWindow::UserClick(int id) {
  const DialogControlTemplate* control = Template().Find(id);
  // Unknown or hidden controls ignore the click and send no command.
  if (!control || !IsItemVisible(id)) return;
  if (control->kind == DialogControlKind::kCheckBox) {
    SetCheck(id, !IsChecked(id));
  } else if (control->kind == DialogControlKind::kRadioButton) {
    // The radio buttons of one group: consecutive ones, a new group starting
    // at a button marked as its first.
    const auto& controls = Template().controls;
    size_t at = 0;
    while (at < controls.size() && controls[at].id != id) ++at;
    size_t begin = at;
    // Walks back while the previous control is a radio button and the current one does not start a
    // group. With R1(group) R2 R3(group) R4, clicking R4 stops at R3, so only R3 and R4 change.
    while (begin > 0 && controls[begin - 1].kind == DialogControlKind::kRadioButton &&
           !(controls[begin].style & kDsGroup)) {
      --begin;
    }
    for (size_t i = begin;
         i < controls.size() && controls[i].kind == DialogControlKind::kRadioButton; ++i) {
      if (i > begin && (controls[i].style & kDsGroup)) break;
      SetCheck(controls[i].id, i == at);
    }
  }
  // The command follows the state change, so the handler sees the new check state.
  SendCommand(id, kBnClicked);
}

int DialogWindow::MessageBox(const std::u16string& text, const std::u16string& caption,
                             uint32_t style) {
  return ShowMessageBox(text, caption, style);
}

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style) {
  // The low nibble selects the buttons and the next nibble the icon; yes/no boxes without an
  // exclamation icon get the question icon.
  MessageBoxButtons buttons =
      (style & 0xF) == kMbYesNo ? MessageBoxButtons::kYesNo : MessageBoxButtons::kOk;
  MessageBoxIcon icon = (style & 0xF0) == kMbIconExclamation   ? MessageBoxIcon::kExclamation
                        : buttons == MessageBoxButtons::kYesNo ? MessageBoxIcon::kQuestion
                                                               : MessageBoxIcon::kNone;
  return GetMessageBoxService().Ask(caption, text, buttons, icon, (style & kMbTopmost) != 0);
}

int WindowMessageBoxService::Ask(const std::u16string& caption, const std::u16string& text,
                                 MessageBoxButtons buttons, MessageBoxIcon icon, bool topMost) {
  bool yesNo = buttons == MessageBoxButtons::kYesNo;
  Window* window = window_ ? window_() : nullptr;
  // With no window the box is declined: No for yes/no, OK otherwise.
  if (!window) return yesNo ? kMessageBoxNo : kMessageBoxOk;
  // The question icon has no style bit here, so it reaches the window as a plain yes/no box.
  uint32_t style = yesNo ? kMbYesNo : kMbOk;
  if (icon == MessageBoxIcon::kExclamation) style |= kMbIconExclamation;
  if (topMost) style |= kMbTopmost;
  return window->MessageBox(text, caption, style);
}

bool DialogWindow::UserSelectRow(int id, int row) { return ListSelectRow(id, row); }

bool DialogSystem::OpenDocument(const std::string& path) {
  // Every request is recorded before the spawn, even one that fails to start.
  RememberDocument(path);
  std::string program = "xdg-open";
  // The path is passed as a single argument without a shell, so its characters are not
  // interpreted.
  std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reaped in the background; the opener may run as long as it likes.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

void DialogSystem::RunSteps(DialogWindow& dialog) {
  while (!steps_.empty() && !dialog.HasEnded()) {
    // The step is removed before it runs, so a nested dialog that runs the queue from inside it
    // does not repeat it; steps left when the dialog ends stay queued.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(dialog);
  }
}

}  // namespace tolvik
