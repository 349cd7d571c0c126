/*
 * Rewires existing script commands so each one posts kMsgReplay with its ReplayRequest to the
 * window the callback returns, keeping the rest of the command's table entry.
 */
#include "ui/replay_actions.h"

#include <cstdlib>

#include "platform/window.h"
#include "ui/player_view.h"

namespace tolvik {

void PointReplayActionsAtView(ScriptCommandTable& table, std::function<Window*()> window) {
  auto point = [&table, window](const std::string& name, ReplayRequest request) {
    const ScriptCommandTable::Command* found = table.Find(name);
    // A name missing from the table stays missing and is not added.
    if (!found) return;
    ScriptCommandTable::Command command = *found;
    command.run = [window, request](const std::vector<std::string>& args) {
      // The first argument is read as decimal seconds; no argument or non-numeric text gives 0, so
      // "replay 30" posts lParam 30.
      const long seconds = args.empty() ? 0 : std::strtol(args[0].c_str(), nullptr, 10);
      if (Window* w = window()) {
        w->PostMessage(kMsgReplay, static_cast<WParam>(request), static_cast<LParam>(seconds));
      }
    };
    table.Add(name, command);
  };
  point("replay", ReplayRequest::kStart);
  point("play", ReplayRequest::kPlay);
  point("pause", ReplayRequest::kPause);
  point("live", ReplayRequest::kLive);
}

}  // namespace tolvik
