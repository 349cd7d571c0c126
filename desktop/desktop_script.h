// The scripted actions of the desktop application, for scripted runs and
// tests: each checks its arguments (an empty answer: fine) and acts on the
// current window of the application `app` answers (nothing while none runs).
//   layout 1|4|9|16|1+5|1+7|1+12   the current window's arrangement
//   layout save NAME | layout open NAME
//   assign K ROW [CAMERA]  tile K (from 1) plays camera CAMERA (default 1) of
//                          the ROW-th saved login (from 1, record file order)
//   enlarge K              enlarges tile K, and again returns
//   stream K main|sub|auto tile K plays its camera's main or sub-stream, or
//                          chooses by its size (kept with the layout)
//   zoom K FACTOR          tile K's picture zoomed FACTOR times (1-8, 1 is
//                          the whole picture) around its centre
//   pan K DX DY            tile K's zoomed picture moved DX, DY pixels, as a drag
//   window new             opens another window
//   dialog camera|preferences|about   opens that dialog over the current
//                          window (the camera dialog adds a camera)
//   dialog cancel          cancels the dialog that is open
//   replay SECONDS         the shown view (the enlarged tile, else every
//                          tile) paused SECONDS back from now
//   play | pause | live    replay plays, pauses, or every tile is live again
//   step 1|-1              one replayed picture forward or back
//   speed X                replay speed 1/4 to 8 ("0.5", "1/4", "2")
//   export SECONDS FILE    the last SECONDS of the shown camera (the
//                          enlarged, else the selected tile) to FILE (MP4)
//   record on|off          records the shown view's cameras (segments in the
//                          recordings folder), or stops
//   open FILE              plays an MP4 (a recording, an exported clip) in
//                          the shown camera's tile as a replay, paused at its
//                          start
// Each replay action reports an event (replay, export, record, open) through the
// application.
// The executable adds them to its table of script actions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvik {

class DesktopApp;

struct DesktopScriptCommand {
  std::string name;
  std::function<std::string(const std::vector<std::string>& args)> check;
  std::function<void(const std::vector<std::string>& args)> run;
};

std::vector<DesktopScriptCommand> DesktopScriptCommands(std::function<DesktopApp*()> app);
// The replay, export and record actions (part of DesktopScriptCommands).
void AddReplayCommands(std::vector<DesktopScriptCommand>& commands,
                       std::function<DesktopApp*()> app);

}  // namespace tolvik
