/*
 * Turns script actions into steps that drive the settings dialog through its own controls, and
 * hides passwords in an action's arguments for logging. Each action's checker validates the
 * arguments, and its runner turns them into steps for Submit. Submit queues a job; StartNext posts
 * the settings menu command to the main window for the front job. When the main window opens the
 * dialog through RunSettings, that job's steps go to the dialog system, the dialog runs, leftover
 * steps are reported and dropped, and the next job starts. The pending_ deque and the started_
 * flag are the state shared between these calls.
 */
#include "ui/dialog_actions.h"

#include "platform/text_converter.h"
#include "platform/window.h"
#include "shell/session_settings.h"
#include "ui/dialog_hooks.h"
#include "protocol/rtsp_address.h"
#include "ui/login_dialog_texts.h"
#include "ui/menu_commands.h"

namespace tolvik {
namespace {

bool IsDigits(const std::string& text) {
  // An empty string is not a number, so an empty PORT is rejected.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A checker returns an empty string when the arguments pass, else the message. The row must parse
// with ParseInt and lie from 0 to 100000, so it also fits in an int.
std::string CheckRow(const std::vector<std::string>& args) {
  long row = 0;
  if (args.size() != 1 || !ParseInt(args[0], row) || row < 0 || row > 100000) {
    return "takes one row number from 0";
  }
  return {};
}

// Runs `act` when `dialog` is the one expected, else reports and cancels it.
bool Expect(DialogWindow& dialog, int number, const std::string& action,
            const DialogActions::Report& report) {
  // The step goes on only when the open dialog's template number is the expected one. Otherwise
  // the mismatch is reported and the dialog is cancelled, so the script does not act on the wrong
  // dialog.
  if (dialog.Template().number == number) return true;
  if (report) {
    report(action + ": expected dialog " + std::to_string(number) + ", found " +
           std::to_string(dialog.Template().number));
  }
  dialog.SendCommand(kIdCancel);
  return false;
}

// Closes the login dialog when a step left it open.
void CloseLogin(DialogWindow& dialog) {
  if (!dialog.HasEnded()) dialog.SendCommand(kIdCancel);
}

}  // namespace

std::vector<std::string> RedactedScriptArgs(const std::string& name,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> shown = args;
  if (name == "login" && !shown.empty() && shown[0] == "rtsp") {
    for (size_t i = 1; i < shown.size(); ++i)
      shown[i] = i == 3 ? "********" : MaskAddressPassword(shown[i]);
  } else if (name == "login" && !shown.empty() && shown[0] == "onvif") {
    // "login onvif HOST PORT USER PASSWORD": the password is at index 4.
    if (shown.size() > 4) shown[4] = "********";
  } else if (name == "login" && shown.size() > 1) {
    // The plain form "login USER PASSWORD SERVER PORT" has the password at index 1.
    shown[1] = "********";
  }
  return shown;
}

DialogActions::DialogActions(std::function<Window*()> window, Report report)
    : window_(std::move(window)), report_(std::move(report)) {}

void DialogActions::Submit(std::string name, std::vector<DialogSystem::Step> steps) {
  pending_.push_back(Job{std::move(name), std::move(steps)});
  // A new job starts the settings dialog only when it is the only one queued. Otherwise it waits
  // until RunSettings finishes the one ahead and calls StartNext.
  if (pending_.size() == 1) StartNext();
}

void DialogActions::StartNext() {
  // started_ is cleared first, so RunSettings does not treat an unrelated opening of the dialog as
  // the front job's.
  started_ = false;
  if (pending_.empty()) return;
  Window* window = window_ ? window_() : nullptr;
  // Without a window no queued job can ever run, so all of them are dropped after one report.
  if (!window) {
    if (report_) report_(pending_.front().name + ": no window");
    pending_.clear();
    return;
  }
  // Posted, so that actions due at the same moment (an "answer" for the
  // delete question) run before the dialog opens.
  started_ = window->PostMessage(kWmCommand, MenuCommandWParam(MenuCommand::kChineseSettings), 0);
  // When the post fails, the queue is dropped for the same reason.
  if (!started_) {
    if (report_) report_(pending_.front().name + ": the settings command was not delivered");
    pending_.clear();
  }
}

int DialogActions::RunSettings(Window* owner) {
  // The dialog runs unscripted when it was opened by something other than a posted job, for
  // example by the user.
  if (!started_ || pending_.empty()) return RunSettingsDialog(owner);
  Job job = std::move(pending_.front());
  // The job is taken off the queue before the dialog runs. Its steps are handed to the dialog
  // system, which feeds them to the dialogs as they open.
  pending_.pop_front();
  started_ = false;
  DialogSystem& system = GetDialogSystem();
  for (DialogSystem::Step& step : job.steps) system.QueueStep(std::move(step));
  int result = RunSettingsDialog(owner);
  // Steps left over mean the dialogs closed early. They are cleared so they cannot drive a later
  // dialog.
  if (system.HasSteps()) {
    if (report_) report_(job.name + ": the dialogs closed before the action was done");
    system.ClearSteps();
  }
  // The next job's settings command is posted only now, after this dialog has closed.
  StartNext();
  return result;
}

void DialogActions::AddActions(ScriptCommandTable& table) {
  Report report = report_;

  table.Add("login", {[](const std::vector<std::string>& args) -> std::string {
                        if (!args.empty() && args[0] == "rtsp") {
                          if (args.size() < 2 || args.size() == 3 ||
                              args[1].rfind("rtsp://", 0) != 0)
                            return "takes rtsp URL [USER PASSWORD] [NOTE...]";
                          return {};
                        }
                        if (!args.empty() && args[0] == "onvif") {
                          if (args.size() < 5) return "takes onvif HOST PORT USER PASSWORD [NOTE...]";
                          if (!IsDigits(args[2])) return "PORT takes digits only";
                          return {};
                        }
                        // The plain form is USER PASSWORD SERVER PORT, so the port is args[3].
                        if (args.size() < 4) return "takes USER PASSWORD SERVER PORT [NOTE...]";
                        if (!IsDigits(args[3])) return "PORT takes digits only";
                        return {};
                      },
                      [this, report](const std::vector<std::string>& args) {
                        // The kind's button first; the server field then holds the
                        // RTSP address or the ONVIF camera's host.
                        ServerRecord typed;
                        int kind = kLoginAsDevice;
                        size_t note_from = 4;
                        if (args[0] == "rtsp") {
                          kind = kLoginAsRtsp;
                          typed.server = Utf8ToWide(args[1]);
                          if (args.size() >= 4) {
                            typed.user = Utf8ToWide(args[2]);
                            typed.password = Utf8ToWide(args[3]);
                          }
                        } else if (args[0] == "onvif") {
                          kind = kLoginAsOnvif;
                          typed.server = Utf8ToWide(args[1]);
                          typed.port = Utf8ToWide(args[2]);
                          typed.user = Utf8ToWide(args[3]);
                          typed.password = Utf8ToWide(args[4]);
                          note_from = 5;
                        } else {
                          typed.user = Utf8ToWide(args[0]);
                          typed.password = Utf8ToWide(args[1]);
                          typed.server = Utf8ToWide(args[2]);
                          typed.port = Utf8ToWide(args[3]);
                        }
                        std::string note;
                        for (size_t i = note_from; i < args.size(); ++i)
                          note += (i > note_from ? " " : "") + args[i];
                        typed.note = Utf8ToWide(note);
                        // typed and kind are copied into the step, because the step runs later,
                        // inside RunSettings, after this runner has returned.
                        Submit("login", {[typed, kind, report](DialogWindow& d) {
                                 if (!Expect(d, kLoginDialogTemplate, "login", report)) return;
                                 d.UserClick(kind);
                                 d.UserType(kLoginUser, typed.user);
                                 d.UserType(kLoginPassword, typed.password);
                                 d.UserType(kLoginServer, typed.server);
                                 // Only the non-RTSP kinds fill the port field.
                                 if (kind != kLoginAsRtsp) d.UserType(kLoginPort, typed.port);
                                 // For RTSP the UDP box is left unchecked: it is clicked only when
                                 // it is checked.
                                 if (kind == kLoginAsRtsp && d.IsChecked(kLoginUdp))
                                   d.UserClick(kLoginUdp);
                                 d.UserType(kLoginNote, typed.note);
                                 d.UserClick(kLoginOk);
                                 // OK closes the dialog only when the entry is accepted. If the
                                 // dialog is still open, the entry was refused, so it is reported
                                 // and then cancelled.
                                 if (!d.HasEnded()) {
                                   // The password stays out of the report.
                                   if (report) {
                                     report("login refused for server " + MaskAddressPassword(WideToUtf8(typed.server)) +
                                            " port " + WideToUtf8(typed.port));
                                   }
                                   d.SendCommand(kIdCancel);
                                 }
                               }});
                      },
                      nullptr});

  table.Add("language", {[](const std::vector<std::string>& args) -> std::string {
                           if (args.size() != 1 || (args[0] != "en" && args[0] != "zh"))
                             return "takes en or zh";
                           return {};
                         },
                         [this, report](const std::vector<std::string>& args) {
                           // Any argument other than "en" can only be "zh" here, since the checker
                           // allowed no other value.
                           int radio = args[0] == "en" ? kLoginEnglish : kLoginChinese;
                           Submit("language", {[radio, report](DialogWindow& d) {
                                    if (!Expect(d, kLoginDialogTemplate, "language", report))
                                      return;
                                    d.UserClick(radio);
                                    CloseLogin(d);
                                  }});
                         },
                         nullptr});

  table.Add("autoconnect", {[](const std::vector<std::string>& args) -> std::string {
                              if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
                                return "takes on or off";
                              return {};
                            },
                            [this, report](const std::vector<std::string>& args) {
                              bool on = args[0] == "on";
                              Submit("autoconnect", {[on, report](DialogWindow& d) {
                                       if (!Expect(d, kLoginDialogTemplate, "autoconnect", report))
                                         return;
                                       // A click toggles the box, so it is clicked only when its
                                       // state differs from the wanted one.
                                       if (d.IsChecked(kLoginAutoConnect) != on)
                                         d.UserClick(kLoginAutoConnect);
                                       CloseLogin(d);
                                     }});
                            },
                            nullptr});

  auto history = [this, report](const std::string& name, bool remove) {
    return [this, report, name, remove](const std::vector<std::string>& args) {
      long row = 0;
      // ParseInt's result is not checked again: CheckRow has already accepted the argument. Its 0
      // to 100000 range makes the cast to int exact.
      ParseInt(args[0], row);
      int wanted = static_cast<int>(row);
      // There are two steps. The first presses History on the login dialog and closes the login
      // dialog afterwards. The second expects the history dialog that History opens.
      Submit(name, {[report, name](DialogWindow& d) {
                      if (!Expect(d, kLoginDialogTemplate, name, report)) return;
                      d.UserClick(kLoginHistory);  // runs the history dialog
                      CloseLogin(d);
                    },
                    [report, name, wanted, remove](DialogWindow& d) {
                      if (!Expect(d, kHistoryDialogTemplate, name, report)) return;
                      // A row out of range is reported with the list's row count, and the history
                      // dialog is cancelled.
                      if (!d.UserSelectRow(kHistoryList, wanted)) {
                        if (report) {
                          report(name + ": no row " + std::to_string(wanted) + " (" +
                                 std::to_string(d.ListRowCount(kHistoryList)) + " rows)");
                        }
                        d.UserClick(kHistoryCancel);
                        return;
                      }
                      d.UserClick(remove ? kHistoryDelete : kHistoryOk);
                      // OK or Delete may leave the history dialog open, and Cancel then closes it.
                      if (!d.HasEnded()) d.UserClick(kHistoryCancel);
                    }});
    };
  };
  // Both history actions share CheckRow. They differ only in the button pressed after the row is
  // picked.
  table.Add("history-select", {CheckRow, history("history-select", false), nullptr});
  table.Add("history-delete", {CheckRow, history("history-delete", true), nullptr});
}

}  // namespace tolvik
