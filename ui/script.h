// Scripted runs: a text file of timed actions, one a line,
// "SECONDS ACTION ARGS...", seconds since start (fractions allowed), "#"
// starts a comment. Actions act through the same handlers as a person's
// gestures. The table of actions is open: other parts add their own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tolvik {

class Window;

struct ScriptAction {
  int64_t atMs = 0;
  std::string name;
  std::vector<std::string> args;
  int line = 0;
};

class ScriptCommandTable {
 public:
  struct Command {
    // Checks the arguments; an empty answer means they are fine.
    std::function<std::string(const std::vector<std::string>&)> check;
    std::function<void(const std::vector<std::string>&)> run;
    // Actions that follow this one by themselves: (delay after it, action).
    std::function<std::vector<ScriptAction>(const ScriptAction&)> followUps;
  };
  void Add(const std::string& name, Command command) { commands_[name] = std::move(command); }
  const Command* Find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Command> commands_;
};

struct ScriptParseResult {
  bool ok = true;
  int errorLine = 0;
  std::string error;                  // "line N: ..."
  std::vector<ScriptAction> actions;  // in time order (file order for equal times)
};

ScriptParseResult ParseScript(const std::string& text, const ScriptCommandTable& table);

// Runs the actions whose time has come.
class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptAction> actions, const ScriptCommandTable& table)
      : actions_(std::move(actions)), table_(table) {}
  // elapsedMs: time since the run started. Returns how many actions ran.
  int RunDue(int64_t elapsedMs);
  // Told of each action just before it runs.
  void SetObserver(std::function<void(const ScriptAction&)> observer) {
    observer_ = std::move(observer);
  }
  bool Done() const { return next_ >= actions_.size(); }

 private:
  std::vector<ScriptAction> actions_;
  const ScriptCommandTable& table_;
  size_t next_ = 0;
  std::function<void(const ScriptAction&)> observer_;
};

// Helpers for checks.
bool ParseInt(const std::string& text, long& value);

// The window's actions: channel N, connect, tap X Y [HOLD_MS], answer yes|no,
// screenshot FILE.png, quit. `window` answers the window in use.
void AddWindowActions(ScriptCommandTable& table, std::function<Window*()> window,
                      std::function<void(const std::string&)> report);

}  // namespace tolvik
