/*
 * Turns script text into timed actions and runs them when they are due, with the window's actions
 * registered in an open table that maps names to commands. ParseScript splits each line into a
 * time, a name and arguments, looks the name up, lets the command's check refuse the arguments,
 * adds any follow-up actions the command derives, then sorts everything by time. ScriptRunner
 * walks that sorted list and looks each name up again to run it, so the table must outlive its
 * runner and keep every name, follow-ups included. The window actions fetch the window at run time
 * and do nothing when there is none, except screenshot, which reports.
 */
#include "ui/script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/virtual_keys.h"
#include "platform/window.h"
#include "ui/key_map.h"
#include "ui/menu_commands.h"
#include "ui/player_view.h"

namespace tolvik {

// Names come out in the map's sorted order, not in the order they were added.
std::vector<std::string> ScriptCommandTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
}

// Accepts only a whole base-10 number that fills the text: "12x" leaves end on 'x' and fails, and
// overflow fails because strtol sets errno, which is reset first since strtol sets it only on
// error. The empty check is needed because strtol stops at once on empty text with end already at
// the terminator.
bool ParseInt(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long parsed = strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}

namespace {

// Converts seconds to whole milliseconds, rounded: "0.25" gives 250 and "2.5" gives 2500. Negative
// values, infinity, NaN and anything over 1e7 seconds are refused, which keeps the product well
// inside int64_t; trailing text fails because end must reach the terminator.
bool ParseSeconds(const std::string& text, int64_t& ms) {
  if (text.empty()) return false;
  char* end = nullptr;
  double seconds = strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return false;
  ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
  return true;
}

}  // namespace

// Lines are counted from 1 so that errors and actions name their line; the first bad line fails
// the whole parse.
ScriptParseResult ParseScript(const std::string& text, const ScriptCommandTable& table) {
  ScriptParseResult result;
  std::istringstream input(text);
  std::string line;
  int number = 0;
  std::vector<ScriptAction> actions;
  // fail records the current line number and returns a copy of result with its actions emptied, so
  // a caller never gets a partial list.
  auto fail = [&](const std::string& why) {
    result.ok = false;
    result.errorLine = number;
    result.error = "line " + std::to_string(number) + ": " + why;
    result.actions.clear();
    return result;
  };
  while (std::getline(input, line)) {
    ++number;
    // Everything from the first '#' on is dropped before splitting on whitespace, so a comment may
    // follow an action, and a line holding only a comment or blanks is skipped.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> parts;
    std::string word;
    while (words >> word) parts.push_back(word);
    if (parts.empty()) continue;
    ScriptAction action;
    action.line = number;
    // The first word must be a time and the second a known name; the remaining words go unchanged
    // to the command's check.
    if (!ParseSeconds(parts[0], action.atMs)) return fail("not a time in seconds: " + parts[0]);
    if (parts.size() < 2) return fail("no action after the time");
    action.name = parts[1];
    action.args.assign(parts.begin() + 2, parts.end());
    const ScriptCommandTable::Command* command = table.Find(action.name);
    if (!command) return fail("unknown action: " + action.name);
    // A command without a check accepts any arguments.
    if (command->check) {
      std::string why = command->check(action.args);
      if (!why.empty()) return fail(action.name + ": " + why);
    }
    actions.push_back(action);
    // Follow-ups take the line of the action that made them but are not passed through any check,
    // which is how pen-up and key-up enter the list even though their checks refuse them in script
    // text.
    if (command->followUps) {
      for (ScriptAction follow : command->followUps(action)) {
        follow.line = number;
        actions.push_back(follow);
      }
    }
  }
  // A stable sort keeps file order for equal times, and each follow-up is pushed after its origin,
  // so even a zero delay runs it second. Example: a tap at 1 s holding 300 ms yields tap at 1000
  // and pen-up at 1300, placed among the other lines by time.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.atMs < b.atMs; });
  result.actions = std::move(actions);
  return result;
}

// Runs every action whose time is at or before elapsedMs, in list order, so a late call catches up
// on all missed actions at once; next_ only advances, so earlier times are never rerun.
int ScriptRunner::RunDue(int64_t elapsedMs) {
  int ran = 0;
  while (next_ < actions_.size() && actions_[next_].atMs <= elapsedMs) {
    // Copy: an action may stop the run and so this runner.
    ScriptAction action = actions_[next_++];
    // The observer hears of each action even when its name is no longer in the table. next_ is
    // already advanced, so a re-entrant RunDue from the observer or the command does not repeat
    // this action.
    if (observer_) observer_(action);
    // Names are looked up again at run time; a missing name or a command without run is skipped
    // but still counted.
    if (const ScriptCommandTable::Command* command = table_.Find(action.name)) {
      if (command->run) command->run(action.args);
    }
    ++ran;
  }
  return ran;
}

// Each run lambda re-parses its arguments without testing the result, because ParseScript has
// already passed them through the matching check. window is called at run time, so the window in
// use may change between parse and run.
void AddWindowActions(ScriptCommandTable& table, std::function<Window*()> window,
                      std::function<void(const std::string&)> report) {
  // Makes a check that only counts arguments: count(1, 1) answers "takes 1 argument(s)" for none
  // or two, and an empty string when the count is right.
  auto count = [](size_t min, size_t max) {
    return [min, max](const std::vector<std::string>& args) -> std::string {
      if (args.size() < min || args.size() > max) {
        return min == max
                   ? "takes " + std::to_string(min) + " argument(s)"
                   : "takes " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
      }
      return {};
    };
  };

  table.Add("channel", {[](const std::vector<std::string>& args) -> std::string {
                          long n = 0;
                          // The 16 cameras, the 3 walls, the 7 device pages and
                          // the saved cameras.
                          if (args.size() != 1 || !ParseInt(args[0], n) || n < 0 || n > 26) {
                            return "takes one item number 0 to 26";
                          }
                          return {};
                        },
                        [window](const std::vector<std::string>& args) {
                          // The check kept the number in 0 to 26, so the int cast keeps its value;
                          // the pick is simulated on the channel box as a list selection.
                          long n = 0;
                          ParseInt(args[0], n);
                          if (Window* w = window())
                            w->SimulateListPick(kIdChannelBox, static_cast<int>(n));
                        },
                        nullptr});
  // Takes no arguments and simulates a click on the connect button.
  table.Add("connect", {count(0, 0),
                        [window](const std::vector<std::string>&) {
                          if (Window* w = window()) w->SimulateClick(kIdConnectButton);
                        },
                        nullptr});
  // All two or three numbers, the hold time included, are checked in one loop against 0 to 65535.
  table.Add("tap", {[](const std::vector<std::string>& args) -> std::string {
                      if (args.size() < 2 || args.size() > 3) return "takes X Y [HOLD_MS]";
                      long value = 0;
                      for (const std::string& arg : args) {
                        if (!ParseInt(arg, value) || value < 0 || value > 65535) {
                          return "not a non-negative number: " + arg;
                        }
                      }
                      return {};
                    },
                    [window](const std::vector<std::string>& args) {
                      // Only the button-down is posted here, with wParam 1; the release at the
                      // same point is the pen-up follow-up.
                      long x = 0, y = 0;
                      ParseInt(args[0], x);
                      ParseInt(args[1], y);
                      if (Window* w = window()) {
                        w->PostMessage(kWmLButtonDown, 1,
                                       MakePointLParam(static_cast<int>(x), static_cast<int>(y)));
                      }
                    },
                    [](const ScriptAction& tap) {
                      // The hold defaults to 100 ms: "1 tap 10 20 300" at 1000 ms yields a pen-up
                      // at 1300 ms, and without the third argument at 1100 ms.
                      long hold = 100;
                      if (tap.args.size() == 3) ParseInt(tap.args[2], hold);
                      ScriptAction up;
                      up.atMs = tap.atMs + hold;
                      up.name = "pen-up";
                      up.args = {tap.args[0], tap.args[1]};
                      return std::vector<ScriptAction>{up};
                    }});
  // Not for scripts themselves: the second half of "tap".
  table.Add("pen-up", {[](const std::vector<std::string>&) -> std::string {
                         // Always refusing keeps pen-up out of script text; it reaches the runner
                         // only as a follow-up, whose arguments tap has already checked.
                         return "is not a script action (use tap)";
                       },
                       [window](const std::vector<std::string>& args) {
                         // The release is posted with wParam 0 at the tapped point.
                         long x = 0, y = 0;
                         ParseInt(args[0], x);
                         ParseInt(args[1], y);
                         if (Window* w = window()) {
                           w->PostMessage(
                               kWmLButtonUp, 0,
                               MakePointLParam(static_cast<int>(x), static_cast<int>(y)));
                         }
                       },
                       nullptr});
  // A key held for HOLD_MS (100 by default), as the keyboard sends it.
  table.Add("key", {[](const std::vector<std::string>& args) -> std::string {
                      // The name must be one that VirtualKeyOfName knows; the optional hold is
                      // limited to 0 to 600000 ms.
                      if (args.empty() || args.size() > 2) return "takes NAME [HOLD_MS]";
                      if (!VirtualKeyOfName(args[0])) return "not a key name: " + args[0];
                      long hold = 0;
                      if (args.size() == 2 && (!ParseInt(args[1], hold) || hold < 0 ||
                                               hold > 600000)) {
                        return "not a hold time in milliseconds: " + args[1];
                      }
                      return {};
                    },
                    [window](const std::vector<std::string>& args) {
                      // The name passed the check, so the key value it gives is dereferenced
                      // without a test.
                      if (Window* w = window()) {
                        w->PostMessage(kWmKeyDown,
                                       static_cast<WParam>(*VirtualKeyOfName(args[0])), 0);
                      }
                    },
                    [](const ScriptAction& key) {
                      // With the default 100 ms, "1.2 key 7" becomes a key-down at 1200 and a
                      // key-up at 1300.
                      long hold = 100;
                      if (key.args.size() == 2) ParseInt(key.args[1], hold);
                      ScriptAction up;
                      up.atMs = key.atMs + hold;
                      up.name = "key-up";
                      up.args = {key.args[0]};
                      return std::vector<ScriptAction>{up};
                    }});
  // Not for scripts themselves: the second half of "key".
  table.Add("key-up", {[](const std::vector<std::string>&) -> std::string {
                         // Refused in script text; key-up arrives only as the follow-up of key,
                         // carrying the key name alone.
                         return "is not a script action (use key)";
                       },
                       [window](const std::vector<std::string>& args) {
                         if (Window* w = window()) {
                           w->PostMessage(kWmKeyUp,
                                          static_cast<WParam>(*VirtualKeyOfName(args[0])), 0);
                         }
                       },
                       nullptr});
  // Only the words on and off pass; run posts the full-screen message with wParam 1 or 0.
  table.Add("fullscreen", {[](const std::vector<std::string>& args) -> std::string {
                             if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
                               return "takes on or off";
                             }
                             return {};
                           },
                           [window](const std::vector<std::string>& args) {
                             if (Window* w = window()) {
                               w->PostMessage(kMsgFullScreen, args[0] == "on" ? 1 : 0, 0);
                             }
                           },
                           nullptr});
  // Width and height must each be 1 to 16384 pixels, so the casts to the message parameters keep
  // them; run posts width as wParam and height as lParam.
  table.Add("resize", {[](const std::vector<std::string>& args) -> std::string {
                         long width = 0, height = 0;
                         if (args.size() != 2 || !ParseInt(args[0], width) ||
                             !ParseInt(args[1], height) || width < 1 || height < 1 ||
                             width > 16384 || height > 16384) {
                           return "takes WIDTH and HEIGHT in pixels";
                         }
                         return {};
                       },
                       [window](const std::vector<std::string>& args) {
                         long width = 0, height = 0;
                         ParseInt(args[0], width);
                         ParseInt(args[1], height);
                         if (Window* w = window()) {
                           w->PostMessage(kMsgResizeWindow, static_cast<WParam>(width),
                                          static_cast<LParam>(height));
                         }
                       },
                       nullptr});
  // The answer is queued for a later message box rather than posted; the test sees MessageBox
  // return it.
  table.Add("answer", {[](const std::vector<std::string>& args) -> std::string {
                         if (args.size() != 1 || (args[0] != "yes" && args[0] != "no")) {
                           return "takes yes or no";
                         }
                         return {};
                       },
                       [window](const std::vector<std::string>& args) {
                         if (Window* w = window())
                           w->QueueMessageBoxAnswer(args[0] == "yes" ? kIdYes : kIdNo);
                       },
                       nullptr});
  // The save happens during the run; a missing window or a failed save is passed to report, when
  // one was given, with the file name.
  table.Add("screenshot", {count(1, 1),
                           [window, report](const std::vector<std::string>& args) {
                             Window* w = window();
                             if (!w || !w->SaveScreenshot(args[0])) {
                               if (report) report("screenshot not written: " + args[0]);
                             }
                           },
                           nullptr});
  // Takes no arguments and posts MenuCommand::kChineseExit to the window as a command message.
  table.Add("quit", {count(0, 0),
                     [window](const std::vector<std::string>&) {
                       if (Window* w = window()) {
                         w->PostMessage(kWmCommand, MenuCommandWParam(MenuCommand::kChineseExit),
                                        0);
                       }
                     },
                     nullptr});
}

}  // namespace tolvik
