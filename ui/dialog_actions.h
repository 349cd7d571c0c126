// The script actions of the dialogs. Each one opens the settings dialog the
// way the settings command does and acts through the dialogs' own handlers:
//   login USER PASSWORD SERVER PORT [NOTE...]  fill the five fields, press OK
//   language en|zh                            pick the language, close
//   autoconnect on|off                        set the check box, close
//   history-select ROW                        History, pick ROW, OK, close
//   history-delete ROW                        History, pick ROW, Delete, close
// The delete question is answered by the next "answer" action. A dialog left
// open by a refused entry is closed with Cancel and the refusal reported.
// Actions run one at a time: the next one opens the settings dialog only after
// the previous one has closed it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "ui/script.h"

namespace tolvik {

class Window;

// An action's arguments as they may be shown or logged: the password of
// "login" is replaced by "********".
std::vector<std::string> RedactedScriptArgs(const std::string& name,
                                            const std::vector<std::string>& args);

class DialogActions {
 public:
  using Report = std::function<void(const std::string&)>;
  // `window`: the main window in use (the settings command is posted to it).
  DialogActions(std::function<Window*()> window, Report report);

  void AddActions(ScriptCommandTable& table);

  // The settings dialog as the main window opens it (its settingsDialog hook):
  // runs the login dialog, with the steps of the scripted action in turn
  // when there is one. Returns the number the dialog ended with.
  int RunSettings(Window* owner);

  // Queues a scripted action's steps and opens the settings dialog for it
  // when no other action is under way.
  void Submit(std::string name, std::vector<DialogSystem::Step> steps);

 private:
  struct Job {
    std::string name;
    std::vector<DialogSystem::Step> steps;
  };
  void StartNext();

  std::function<Window*()> window_;
  Report report_;
  std::deque<Job> pending_;
  bool started_ = false;  // the front job's settings command was posted
};

}  // namespace tolvik
