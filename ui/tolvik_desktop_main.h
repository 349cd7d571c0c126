// The executable's run of the desktop application (desktop/), apart from
// the skinned window's: its script actions, its events and its timed end.
// Only the executable includes this header; the ui library does not depend
// on the desktop application.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvik {

class DesktopApp;
class EventLog;
class ScriptCommandTable;
class ScriptRunner;

// Adds the desktop application's actions (layout, assign, enlarge, window)
// to `table`; they act on the application `app` holds while it runs.
void AddDesktopActions(ScriptCommandTable& table, std::atomic<DesktopApp*>& app);

struct DesktopRun {
  EventLog& events;
  ScriptCommandTable& table;  // screenshot and quit are pointed at the application
  ScriptRunner* script = nullptr;
  double runFor = -1;  // seconds; negative: until the last window closes
  int64_t startMs = 0;
  std::atomic<DesktopApp*>& app;
};

// Runs the desktop application until it ends; the exit code.
int RunDesktopApplication(DesktopRun run);

}  // namespace tolvik
