/*
 * Connects the desktop application to the scripted run. AddDesktopActions registers the script
 * actions before any application exists and reaches it through an atomic pointer.
 * RunDesktopApplication builds the DesktopApp, routes its frame, event and status callbacks into
 * the EventLog, and points resize, fullscreen, language, screenshot, quit and where at it. It then
 * publishes the application through run.app and runs the Qt loop, with an optional script timer
 * and timed end. The pointer holds the application only from just before Start until the loop
 * returns.
 */
#include "ui/tolvik_desktop_main.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "desktop/desktop_app.h"
#include "desktop/desktop_script.h"
#include "desktop/desktop_window.h"
#include "desktop/dialog_hooks.h"
#include "desktop/dialog_theme.h"
#include "desktop/widget_map.h"
#include "platform/app_folder.h"
#include "platform/kernel.h"
#include "platform/settings_store.h"
#include "records/record_store.h"
#include "shell/status_texts.h"
#include "ui/events.h"
#include "ui/language.h"
#include "ui/script.h"

namespace tolvik {

void AddDesktopActions(ScriptCommandTable& table, std::atomic<DesktopApp*>& app) {
  for (DesktopScriptCommand& command :
       DesktopScriptCommands([&app] { return app.load(); })) {
    // Each command is added with its own check and run, and with null as its third member.
    table.Add(command.name, {std::move(command.check), std::move(command.run), nullptr});
  }
  // Writes a widgets event; the running application points it at its event log.
  table.Add("where", {[](const std::vector<std::string>& args) -> std::string {
                        // The check refuses any argument. The run does nothing until
                        // RunDesktopApplication repoints it at the widget map.
                        return args.empty() ? std::string() : "takes nothing";
                      },
                      [](const std::vector<std::string>&) {}, nullptr});
}

namespace {

// Replaces the run of the table's action `name` (its check stays).
void Repoint(ScriptCommandTable& table, const std::string& name,
             std::function<void(const std::vector<std::string>&)> run) {
  // A name the table lacks is left alone. The command is copied out before Add so the new entry
  // does not depend on the found pointer.
  if (const ScriptCommandTable::Command* found = table.Find(name)) {
    ScriptCommandTable::Command command = *found;
    command.run = std::move(run);
    table.Add(name, command);
  }
}

// resize, fullscreen and language act on the desktop application's current
// window (the language on every window).
void PointWindowActionsAtApplication(ScriptCommandTable& table, DesktopApp& app) {
  Repoint(table, "resize", [&app](const std::vector<std::string>& args) {
    // Does nothing when the application has no current window.
    if (DesktopWindow* window = app.CurrentWindow())
      window->resize(std::stoi(args[0]), std::stoi(args[1]));
  });
  Repoint(table, "fullscreen", [&app](const std::vector<std::string>& args) {
    if (DesktopWindow* window = app.CurrentWindow()) window->SetLayoutFullScreen(args[0] == "on");
  });
  Repoint(table, "language", [&app](const std::vector<std::string>& args) {
    if (args[0] == "en") {
      SetEnglishTexts();
    } else {
      SetChineseTexts();
    }
    // The texts are global, so every window is retranslated, not only the current one.
    for (DesktopWindow* window : app.Windows()) window->Retranslate();
  });
}

}  // namespace

int RunDesktopApplication(DesktopRun run) {
  // The language the skinned window would speak (the setting, else the system's).
  ChooseLanguage();
  ApplyDarkTheme(*qApp);
  // The record file exists from the first start on, so that the first camera
  // added can be saved.
  LoadLastLogin();
  DesktopApp app(AppFolderPath(kLayoutFileName), DialogDesktopHooks(GetSettingsStore()));
  EventLog& events = run.events;
  app.SetFrameObserver([&events](int window, int tile, const QRect& rect, int width, int height,
                                  int64_t replayWallMs, const char* stream, uint32_t timeStamp,
                                  double ageMs) {
    // Events number tiles from 1. The rectangle is converted from left, top, width and height to
    // left, top, right and bottom edges.
    events.OnWindowTileFrame(window, tile + 1, width, height,
                             Rect{rect.left(), rect.top(), rect.left() + rect.width(),
                                  rect.top() + rect.height()},
                             replayWallMs, stream, timeStamp, ageMs);
  });
  app.SetEventObserver([&events](const std::string& fields) { events.OnEvent(fields); });
  app.SetStatusObserver([&events](int window, int tile, const QString& text, StreamState state) {
    events.OnWindowTileStatus(window, tile + 1, text.toStdU16String(), static_cast<int>(state));
  });
  PointWindowActionsAtApplication(run.table, app);
  // The window actions that make sense here act on the application.
  if (const ScriptCommandTable::Command* screenshot = run.table.Find("screenshot")) {
    ScriptCommandTable::Command command = *screenshot;
    command.run = [&app, &events](const std::vector<std::string>& args) {
      DesktopWindow* window = app.CurrentWindow();
      if (!window || !window->grab().save(QString::fromStdString(args[0]), "PNG")) {
        events.OnScriptError("screenshot not written: " + args[0]);
      }
    };
    run.table.Add("screenshot", command);
  }
  if (const ScriptCommandTable::Command* quit = run.table.Find("quit")) {
    ScriptCommandTable::Command command = *quit;
    command.run = [&app](const std::vector<std::string>&) {
      // Quit is deferred to the event loop with a zero timeout, so it runs after the current
      // script action returns.
      QTimer::singleShot(0, &app, [&app] { app.Quit(); });
    };
    run.table.Add("quit", command);
  }
  Repoint(run.table, "where", [&app, &events](const std::vector<std::string>&) {
    events.OnWidgets(WidgetMapJson(app));
  });
  // The application is published only after its observers and actions are in place, and before
  // Start.
  run.app.store(&app);
  // A first start shows the saved cameras (scripts/demo's saved login plays at once).
  app.Start(FirstLayout(app.Logins()));

  QTimer scriptTimer;
  if (ScriptRunner* script = run.script) {
    const int64_t startMs = run.startMs;
    // Every 5 ms, the timer runs the actions due at the time elapsed since startMs, and it stops
    // once the script is done.
    QObject::connect(&scriptTimer, &QTimer::timeout, [script, startMs, &scriptTimer] {
      script->RunDue(MonotonicMs() - startMs);
      if (script->Done()) scriptTimer.stop();
    });
    scriptTimer.start(5);
  }
  if (run.runFor >= 0) {
    // The delay is counted from the run's start, not from now. For example, runFor 2.5 with 800 ms
    // already elapsed gives 1700 ms, and a negative result is clamped to 0.
    const int64_t due = static_cast<int64_t>(run.runFor * 1000.0) - (MonotonicMs() - run.startMs);
    QTimer::singleShot(static_cast<int>(std::max<int64_t>(0, due)), Qt::PreciseTimer, &app,
                       [&app] { app.Quit(); });
  }
  const int code = QApplication::exec();
  scriptTimer.stop();
  // The pointer is cleared before app is destroyed on return, so actions no longer reach it.
  run.app.store(nullptr);
  return code;
}

}  // namespace tolvik
