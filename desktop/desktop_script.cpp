/*
 * Builds the table of named script actions. Each entry pairs a check with a run: the check returns
 * an empty string when the arguments are acceptable, and otherwise a usage message. The run
 * functions parse again the arguments the check accepted, and they index args without bounds
 * tests, so check must pass before run is called. Each run looks up the application and its
 * current window through `app` at that moment and does nothing when either is missing. The replay
 * group also reports what it did through DesktopApp::ReportEvent as a JSON field list without
 * braces.
 */
#include "desktop/desktop_script.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>

#include "desktop/desktop_app.h"
#include "desktop/desktop_window.h"
#include "desktop/export_progress.h"
#include "desktop/replay_control.h"
#include "desktop/tile_grid.h"
#include "records/record_store.h"
#include "replay/recording_reader.h"
#include "replay/replay_buffer.h"
#include "shell/json_string.h"

namespace tolvik {
namespace {

// The value is written even when it is out of range, and a text that is not a number gives 0. Both
// ends are inclusive: "16" with 1..16 passes, while "17" stores 17 and returns false.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  bool ok = false;
  value = QString::fromStdString(text).toInt(&ok);
  return ok && value >= low && value <= high;
}

// A layout's name from the script's words after the verb (UTF-8).
std::u16string NameOf(const std::vector<std::string>& args) {
  std::string name;
  // Index 0 is the verb ("save" or "open"), so the name starts at index 1 and its words are joined
  // with single spaces: {"save","Front","door"} becomes "Front door".
  for (size_t i = 1; i < args.size(); ++i) name += (i > 1 ? " " : "") + args[i];
  return QString::fromStdString(name).toStdU16String();
}

// A speed as "2", "0.5" or "1/4"; 0 when it is none of 1/4 .. 8.
double ParseSpeed(const std::string& text) {
  const QString value = QString::fromStdString(text);
  bool ok = false;
  double speed = 0;
  // A slash at index 0 ("/4") does not count as a fraction and falls to the plain-number branch,
  // which fails and gives 0. "1/4" gives 0.25; a zero or negative denominator leaves speed at 0.
  if (const int slash = value.indexOf('/'); slash > 0) {
    bool okDenominator = false;
    const double numerator = value.left(slash).toDouble(&ok);
    const double denominator = value.mid(slash + 1).toDouble(&okDenominator);
    if (ok && okDenominator && denominator > 0) speed = numerator / denominator;
  } else {
    speed = value.toDouble(&ok);
    if (!ok) speed = 0;
  }
  // A speed outside kReplaySlowest..kReplayFastest becomes 0, which the "speed" check treats as a
  // refusal.
  return speed >= kReplaySlowest && speed <= kReplayFastest ? speed : 0;
}

std::string TileList(const std::vector<int>& tiles) {
  std::string list;
  // Tile indices are 0-based inside the grid but 1-based in reports: {0,3} gives "[1,4]".
  for (int tile : tiles) list += (list.empty() ? "" : ",") + std::to_string(tile + 1);
  return "[" + list + "]";
}

// Wraps the text as a JSON string literal for the event fields.
std::string Quoted(const QString& text) { return JsonString(text.toStdString()); }

// The replay actions without arguments, or with one checked by `check`.
DesktopScriptCommand ReplayCommand(
    const std::string& name, std::function<std::string(const std::vector<std::string>&)> check,
    std::function<void(const std::vector<std::string>&)> run) {
  return DesktopScriptCommand{name, std::move(check), std::move(run)};
}

std::string NoArguments(const std::vector<std::string>& args) {
  // An empty answer means the arguments are accepted.
  return args.empty() ? std::string() : "takes no arguments";
}

}  // namespace

std::vector<DesktopScriptCommand> DesktopScriptCommands(std::function<DesktopApp*()> app) {
  // The window is resolved on each run, not when the table is built. Commands therefore follow
  // whichever window is current, and they get null once the application is gone.
  auto current = [app]() -> DesktopWindow* {
    DesktopApp* running = app();
    return running ? running->CurrentWindow() : nullptr;
  };
  std::vector<DesktopScriptCommand> commands;
  commands.push_back(
      {"layout",
       [](const std::vector<std::string>& args) -> std::string {
         // A single word is accepted only if it names an arrangement, which lets run dereference
         // ParseArrangement without another test.
         if (args.size() == 1 && ParseArrangement(args[0])) return {};
         // "save" and "open" need at least one name word after them, and the name may contain
         // spaces.
         if (args.size() >= 2 && (args[0] == "save" || args[0] == "open")) return {};
         return "takes 1, 4, 9, 16, 1+5, 1+7 or 1+12, or save NAME, or open NAME";
       },
       [current](const std::vector<std::string>& args) {
         DesktopWindow* window = current();
         if (!window) return;
         if (args[0] == "save") {
           window->SaveLayoutAs(NameOf(args));
         } else if (args[0] == "open") {
           window->OpenLayout(NameOf(args));
         } else {
           window->SetArrangement(*ParseArrangement(args[0]));
         }
       }});
  commands.push_back(
      {"assign",
       [](const std::vector<std::string>& args) -> std::string {
         int value = 0;
         // `value` is only scratch space here; only the ranges matter. A ROW larger than the
         // number of saved logins still passes this check, and AssignCamera then refuses it
         // without a message.
         if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[0], 1, 16, value) ||
             !ParseNumber(args[1], 1, 10000, value) ||
             (args.size() == 3 && !ParseNumber(args[2], 1, kDeviceCameras, value))) {
           return "takes a tile K (1-16), a saved login ROW from 1 and an optional CAMERA (1-16)";
         }
         return {};
       },
       [current](const std::vector<std::string>& args) {
         // CAMERA defaults to 1, the first camera of the login. All three numbers are converted to
         // 0-based indices below.
         int tile = 0, row = 0, camera = 1;
         ParseNumber(args[0], 1, 16, tile);
         ParseNumber(args[1], 1, 10000, row);
         if (args.size() == 3) ParseNumber(args[2], 1, kDeviceCameras, camera);
         if (DesktopWindow* window = current()) {
           // The tile is selected before the assignment, just as a drop from the camera list does,
           // so the status bar and the tile actions then refer to it.
           window->Grid().Select(tile - 1);
           window->AssignCamera(tile - 1, row - 1, camera - 1);
         }
       }});
  commands.push_back({"enlarge",
                      [](const std::vector<std::string>& args) -> std::string {
                        int tile = 0;
                        if (args.size() != 1 || !ParseNumber(args[0], 1, 16, tile))
                          return "takes a tile K (1-16)";
                        return {};
                      },
                      [current](const std::vector<std::string>& args) {
                        int tile = 0;
                        ParseNumber(args[0], 1, 16, tile);
                        if (DesktopWindow* window = current()) {
                          window->Grid().Select(tile - 1);
                          // ToggleEnlarged makes a second "enlarge" on the same tile return the
                          // grid to the layout.
                          window->Grid().ToggleEnlarged(tile - 1);
                        }
                      }});
  commands.push_back({"stream",
                      [](const std::vector<std::string>& args) -> std::string {
                        int tile = 0;
                        if (args.size() != 2 || !ParseNumber(args[0], 1, 16, tile) ||
                            !ParseStreamChoice(args[1]))
                          return "takes a tile K (1-16) and main, sub or auto";
                        return {};
                      },
                      [current](const std::vector<std::string>& args) {
                        int tile = 0;
                        ParseNumber(args[0], 1, 16, tile);
                        if (DesktopWindow* window = current())
                          window->Grid().SetTileStream(tile - 1, *ParseStreamChoice(args[1]));
                      }});
  commands.push_back({"zoom",
                      [](const std::vector<std::string>& args) -> std::string {
                        int tile = 0;
                        bool ok = false;
                        // The factor is parsed only when there are exactly two arguments.
                        // Otherwise `ok` stays false and the command is refused.
                        const double factor =
                            args.size() == 2 ? QString::fromStdString(args[1]).toDouble(&ok) : 0;
                        if (!ok || !ParseNumber(args[0], 1, 16, tile) || factor < 1 ||
                            factor > ZoomView::kMaxScale)
                          return "takes a tile K (1-16) and a FACTOR (1-8)";
                        return {};
                      },
                      [current](const std::vector<std::string>& args) {
                        int tile = 0;
                        ParseNumber(args[0], 1, 16, tile);
                        StreamTile* shown = current() ? current()->Grid().Tile(tile - 1) : nullptr;
                        if (!shown) return;
                        // From the whole picture, around the picture's centre.
                        shown->ResetZoom();
                        // Before any picture has been shown, PictureRect is empty, so the zoom
                        // centres on the whole tile instead.
                        const QRect place =
                            shown->PictureRect().isEmpty() ? shown->rect() : shown->PictureRect();
                        shown->ZoomAt(QString::fromStdString(args[1]).toDouble(),
                                      QRectF(place).center());
                      }});
  commands.push_back({"pan",
                      [](const std::vector<std::string>& args) -> std::string {
                        int tile = 0, dx = 0, dy = 0;
                        // DX and DY are limited to ±100000 pixels only so that they parse as
                        // bounded ints.
                        if (args.size() != 3 || !ParseNumber(args[0], 1, 16, tile) ||
                            !ParseNumber(args[1], -100000, 100000, dx) ||
                            !ParseNumber(args[2], -100000, 100000, dy))
                          return "takes a tile K (1-16) and DX DY in pixels";
                        return {};
                      },
                      [current](const std::vector<std::string>& args) {
                        int tile = 0, dx = 0, dy = 0;
                        ParseNumber(args[0], 1, 16, tile);
                        ParseNumber(args[1], -100000, 100000, dx);
                        ParseNumber(args[2], -100000, 100000, dy);
                        if (StreamTile* shown = current() ? current()->Grid().Tile(tile - 1) : nullptr)
                          shown->PanBy(QPointF(dx, dy));
                      }});
  // age K: tile K's overlay of the picture's age and the stream's rates, on or off.
  commands.push_back({"age",
                      [](const std::vector<std::string>& args) -> std::string {
                        int tile = 0;
                        if (args.size() != 1 || !ParseNumber(args[0], 1, 16, tile))
                          return "takes a tile K (1-16)";
                        return {};
                      },
                      [current](const std::vector<std::string>& args) {
                        int tile = 0;
                        ParseNumber(args[0], 1, 16, tile);
                        DesktopWindow* window = current();
                        StreamTile* shown = window ? window->Grid().Tile(tile - 1) : nullptr;
                        // The overlay has no on or off argument; each call flips its current
                        // state.
                        if (shown) shown->SetFiguresShown(!shown->FiguresShown());
                      }});
  commands.push_back({"window",
                      [](const std::vector<std::string>& args) -> std::string {
                        return args.size() == 1 && args[0] == "new" ? std::string()
                                                                    : "takes new";
                      },
                      [app](const std::vector<std::string>&) {
                        // The check already required the single word "new", so the arguments are
                        // ignored here.
                        if (DesktopApp* running = app()) running->NewWindow();
                      }});
  commands.push_back(
      {"dialog",
       [](const std::vector<std::string>& args) -> std::string {
         if (args.size() == 1 && (args[0] == "camera" || args[0] == "preferences" ||
                                  args[0] == "about" || args[0] == "cancel"))
           return {};
         return "takes camera, preferences, about or cancel";
       },
       [app, current](const std::vector<std::string>& args) {
         if (args[0] == "cancel") {
           // Only a modal QDialog is rejected. With no modal widget open, or a modal one that is
           // not a QDialog, nothing happens.
           if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
             dialog->reject();
           return;
         }
         // Opened from the event loop: a dialog runs a loop of its own, and
         // the script's next actions (its cancel) run inside that loop.
         const std::string which = args[0];
         // The zero-delay timer lets this run return before the dialog's own loop starts. The app
         // and the window are fetched again inside because either may be gone by the time the
         // timer fires.
         QTimer::singleShot(0, [app, current, which] {
           DesktopApp* running = app();
           DesktopWindow* window = current();
           if (!running || !window) return;
           const DesktopHooks& hooks = running->Hooks();
           if (which == "camera" && hooks.editCamera) {
             // A null `existing` asks for a new camera. The login is saved and the list reloaded
             // only when the dialog was not cancelled.
             if (const std::optional<ServerRecord> login = hooks.editCamera(window, nullptr)) {
               SaveLogin(*login);
               running->ReloadLogins();
             }
           } else if (which == "preferences" && hooks.preferences) {
             hooks.preferences(window);
             // These are the same follow-up steps the Preferences menu action takes, so changed
             // picture settings and language take effect here as well.
             running->ApplyPictureSettings();
             window->Retranslate();
           } else if (which == "about" && hooks.about) {
             hooks.about(window);
           }
         });
       }});
  // The replay group is appended after the window actions, so a table lookup sees both.
  AddReplayCommands(commands, app);
  return commands;
}

void AddReplayCommands(std::vector<DesktopScriptCommand>& commands,
                       std::function<DesktopApp*()> app) {
  // What the replay actions act on: the current window's grid, and the
  // application to report to.
  auto grid = [app]() -> TileGrid* {
    DesktopApp* running = app();
    DesktopWindow* window = running ? running->CurrentWindow() : nullptr;
    return window ? &window->Grid() : nullptr;
  };
  auto report = [app](const std::string& fields) {
    if (DesktopApp* running = app()) running->ReportEvent(fields);
  };
  commands.push_back(ReplayCommand(
      "replay",
      [](const std::vector<std::string>& args) -> std::string {
        int seconds = 0;
        if (args.size() != 1 || !ParseNumber(args[0], 1, 7200, seconds))
          return "takes SECONDS back from now (1-7200)";
        return {};
      },
      [grid, report](const std::vector<std::string>& args) {
        TileGrid* shown = grid();
        if (!shown) return;
        int seconds = 0;
        ParseNumber(args[0], 1, 7200, seconds);
        // The start moment is counted back from the wall clock: 30 seconds gives SystemWallMs() -
        // 30000.
        const int64_t wallMs = SystemWallMs() - int64_t{seconds} * 1000;
        const ReplayStart start = StartLayoutReplay(*shown, wallMs);
        // An empty tile list means that no tile could start replay, and the refusal text explains
        // why.
        if (start.tiles.empty()) {
          report("\"event\":\"replay\",\"state\":\"refused\",\"error\":" + Quoted(start.refusal));
          return;
        }
        // For example: "event":"replay","state":"seek","seconds":30,"wall":…,"tiles":[1,2].
        report("\"event\":\"replay\",\"state\":\"seek\",\"seconds\":" + std::to_string(seconds) +
               ",\"wall\":" + std::to_string(wallMs) + ",\"tiles\":" + TileList(start.tiles));
      }));
  auto simple = [grid, report](const std::string& state, std::function<void(TileGrid&)> act) {
    // The replaying tiles are collected before `act` runs, so the report names the tiles that were
    // replaying when the command arrived, even after "live" ends their replay.
    return [grid, report, state, act](const std::vector<std::string>&) {
      TileGrid* shown = grid();
      if (!shown) return;
      std::vector<int> tiles;
      for (StreamTile* tile : ReplayingTiles(*shown)) tiles.push_back(tile->Index());
      act(*shown);
      report("\"event\":\"replay\",\"state\":\"" + state + "\",\"tiles\":" + TileList(tiles));
    };
  };
  commands.push_back(ReplayCommand("play", NoArguments, simple("play", PlayReplay)));
  commands.push_back(ReplayCommand("pause", NoArguments, simple("pause", PauseReplay)));
  commands.push_back(ReplayCommand("live", NoArguments, simple("live", BackToLive)));
  commands.push_back(ReplayCommand(
      "step",
      [](const std::vector<std::string>& args) -> std::string {
        // "+1" is accepted as well, and it steps forward because only "-1" gives -1.
        return args.size() == 1 && (args[0] == "1" || args[0] == "-1" || args[0] == "+1")
                   ? std::string()
                   : "takes 1 or -1";
      },
      [grid, report](const std::vector<std::string>& args) {
        const int delta = args[0] == "-1" ? -1 : 1;
        if (TileGrid* shown = grid()) {
          StepReplay(*shown, delta);
          report("\"event\":\"replay\",\"state\":\"step\",\"delta\":" + std::to_string(delta));
        }
      }));
  commands.push_back(ReplayCommand(
      "speed",
      [](const std::vector<std::string>& args) -> std::string {
        return args.size() == 1 && ParseSpeed(args[0]) > 0 ? std::string()
                                                           : "takes a speed from 1/4 to 8";
      },
      [grid, report](const std::vector<std::string>& args) {
        const double speed = ParseSpeed(args[0]);
        if (TileGrid* shown = grid()) {
          SetReplaySpeed(*shown, speed);
          // std::to_string prints six decimals, so a speed of 1/4 is reported as 0.250000.
          report("\"event\":\"replay\",\"state\":\"speed\",\"speed\":" + std::to_string(speed));
        }
      }));
  commands.push_back(ReplayCommand(
      "export",
      [](const std::vector<std::string>& args) -> std::string {
        int seconds = 0;
        // Only the presence of a FILE word is checked; a path with spaces is joined again from
        // every word after SECONDS.
        if (args.size() < 2 || !ParseNumber(args[0], 1, 7200, seconds))
          return "takes SECONDS (1-7200) and a FILE";
        return {};
      },
      [grid, report](const std::vector<std::string>& args) {
        TileGrid* shown = grid();
        // The exported tile is the one ShownCameraTile picks: the enlarged tile, else the selected
        // one.
        StreamTile* tile = shown ? ShownCameraTile(*shown) : nullptr;
        std::string path;
        for (size_t i = 1; i < args.size(); ++i) path += (i > 1 ? " " : "") + args[i];
        if (!tile) {
          report("\"event\":\"export\",\"file\":" + JsonString(path) +
                 ",\"error\":\"no camera in the shown tile\"");
          return;
        }
        int seconds = 0;
        ParseNumber(args[0], 1, 7200, seconds);
        const int index = tile->Index();
        QString why;
        // The tracker is shared between the progress dialog and the export through TrackExport, so
        // the dialog can show the export's progress.
        auto tracker = std::make_shared<ExportTracker>();
        const QPointer<QProgressDialog> progress =
            ShowExportProgress(shown->window(), tracker, QString::fromStdString(path));
        const bool started = ExportLast(
            *tile, int64_t{seconds} * 1000, path, {},
            [report, index, progress](const ExportResult& result) {
              FinishExportProgress(progress);
              std::string fields = "\"event\":\"export\",\"tile\":" + std::to_string(index + 1) +
                                   ",\"file\":" + JsonString(result.path.empty() ? std::string() : result.path);
              if (result.Ok()) {
                fields += ",\"packets\":" + std::to_string(result.packets) +
                          ",\"ms\":" + std::to_string(result.durationMs);
              } else {
                fields += ",\"error\":" + JsonString(result.detail);
              }
              report(fields);
            },
            &why, TrackExport(tracker));
        // When ExportLast refuses to start, this code closes the progress dialog and reports the
        // reason written to `why`.
        if (!started) {
          FinishExportProgress(progress);
          report("\"event\":\"export\",\"tile\":" + std::to_string(index + 1) +
                 ",\"file\":" + JsonString(path) + ",\"error\":" + Quoted(why));
        }
      }));
  commands.push_back(ReplayCommand(
      "open",
      [](const std::vector<std::string>& args) -> std::string {
        return args.empty() ? "takes a FILE" : std::string();
      },
      [grid, report](const std::vector<std::string>& args) {
        std::string path;
        // Every word is part of the path here, because "open" has no other arguments.
        for (size_t i = 0; i < args.size(); ++i) path += (i > 0 ? " " : "") + args[i];
        TileGrid* shown = grid();
        StreamTile* tile = shown ? RecordingTile(*shown) : nullptr;
        if (!tile) {
          report("\"event\":\"open\",\"file\":" + JsonString(path) +
                 ",\"error\":\"no tile shown\"");
          return;
        }
        // The outcome is reported from the callback. opened.tile is 0-based and is shown 1-based,
        // next to the recording's packet count and its first and last wall times.
        OpenRecordingIn(*shown, tile->Index(), path, [report](const RecordingOpened& opened) {
          if (!opened.error.empty()) {
            report("\"event\":\"open\",\"file\":" + JsonString(opened.path) +
                   ",\"error\":" + JsonString(opened.error));
            return;
          }
          report("\"event\":\"open\",\"file\":" + JsonString(opened.path) +
                 ",\"tile\":" + std::to_string(opened.tile + 1) +
                 ",\"packets\":" + std::to_string(opened.packets) +
                 ",\"first\":" + std::to_string(opened.firstWallMs) +
                 ",\"last\":" + std::to_string(opened.lastWallMs));
        });
      }));
  commands.push_back(ReplayCommand(
      "record",
      [](const std::vector<std::string>& args) -> std::string {
        return args.size() == 1 && (args[0] == "on" || args[0] == "off") ? std::string()
                                                                          : "takes on or off";
      },
      [grid, report](const std::vector<std::string>& args) {
        TileGrid* shown = grid();
        if (!shown) return;
        const bool on = args[0] == "on";
        // The settings are read once, so every tile in this command uses the same folder and
        // settings.
        const ReplaySettings settings = ReadReplaySettings();
        std::vector<int> tiles;
        std::string files;
        std::string failures;
        for (StreamTile* tile : ReplayTiles(*shown)) {
          // When recording stops, each tile's segment files and any failure are read before
          // SetTileRecording turns the recording off, so the report can still list them.
          if (!on && tile->Stream()) {
            if (const auto status = tile->Stream()->Recording()) {
              for (const std::string& segment : status->segments)
                files += (files.empty() ? "" : ",") + JsonString(segment);
              // A recording that failed on its own (a full disk) says why.
              if (status->state == RecorderState::kFailed)
                failures += (failures.empty() ? "" : ",") + JsonString(status->error);
            }
          }
          // Only tiles for which SetTileRecording returned true are listed in the report.
          if (SetTileRecording(*tile, on, settings, nullptr)) tiles.push_back(tile->Index());
          tile->update();
        }
        // "files" and "errors" are added only for "off". "folder" is always the configured
        // recordings folder.
        report("\"event\":\"record\",\"state\":\"" + args[0] + "\",\"folder\":" +
               JsonString(settings.recordFolder) + ",\"tiles\":" + TileList(tiles) +
               (on ? std::string() : ",\"files\":[" + files + "],\"errors\":[" + failures + "]"));
      }));
}

}  // namespace tolvik
