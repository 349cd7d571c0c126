// The tolvik executable: start-up, single instance, the main window on Qt,
// the message loop, and scripted runs. The command line is read by
// ui/command_line.h and the application folder made ready by ui/app_setup.h;
// the steps here need Qt: the display, the window's options, the window and
// its observers, the timed runs and the exit sequence.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/audio_output.h"
#include "platform/app_folder.h"
#include "platform/dialog.h"
#include "platform/instance.h"
#include "platform/kernel.h"
#include "platform/message_box.h"
#include "platform/power.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/qt_power.h"
#include "platform/qt/qt_window.h"
#include "platform/screen_metrics.h"
#include "platform/text_converter.h"
#include "shell/config.h"
#include "shell/diagnostic_log.h"
#include "shell/settings.h"
#include "ui/app_setup.h"
#include "ui/command_line.h"
#include "ui/dialog_actions.h"
#include "ui/dialog_hooks.h"
#include "ui/events.h"
#include "ui/replay_actions.h"
#include "ui/layout_choice.h"
#include "ui/main_window.h"
#include "ui/menu_commands.h"
#include "ui/player_view.h"
#include "ui/script.h"
#include "ui/tolvik_desktop_main.h"
#include "ui/wall_actions.h"

namespace tolvik {
namespace {

constexpr char16_t kWindowTitle[] = u"Ulra";

// Shows what a command line that does not run the client asks for, and
// returns the exit code.
int ShowCommandLineOutcome(const ParsedCommandLine& parsed) {
  switch (parsed.outcome) {
    case CommandLineOutcome::kHelp:
      fputs(kCommandLineUsage, stdout);
      return 0;
    case CommandLineOutcome::kVersion:
      printf("tolvik %s\n", TOLVIK_VERSION);
      return 0;
    case CommandLineOutcome::kError:
      fprintf(stderr, "tolvik: %s\n", parsed.error.c_str());
      return 2;
    case CommandLineOutcome::kRun:
      break;
  }
  return 0;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// A scripted action that failed: on standard error and in the events.
DialogActions::Report ScriptErrorReport(EventLog& events) {
  return [&events](const std::string& message) {
    fprintf(stderr, "tolvik: %s\n", message.c_str());
    events.OnScriptError(message);
  };
}

// Reads and checks the script at `path` against the actions in `table`; the
// events hear of every action run. False, with a line on standard error, when
// it cannot be read or has a mistake.
bool LoadScript(const std::string& path, const ScriptCommandTable& table, EventLog& events,
                std::unique_ptr<ScriptRunner>& script) {
  std::string text;
  if (!ReadFile(path, text)) {
    fprintf(stderr, "tolvik: cannot read script %s\n", path.c_str());
    return false;
  }
  ScriptParseResult parsed = ParseScript(text, table);
  if (!parsed.ok) {
    fprintf(stderr, "tolvik: script %s %s\n", path.c_str(), parsed.error.c_str());
    return false;
  }
  script = std::make_unique<ScriptRunner>(std::move(parsed.actions), table);
  script->SetObserver([&events](const ScriptAction& action) {
    events.OnAction(action.name, RedactedScriptArgs(action.name, action.args));
  });
  return true;
}

// Opens --events and --dump-frames. False, with a line on standard error,
// when either cannot be written.
bool OpenEventOutputs(const CommandLineOptions& options, EventLog& events) {
  if (!options.events.empty() && !events.OpenEvents(options.events)) {
    fprintf(stderr, "tolvik: cannot write events to %s\n", options.events.c_str());
    return false;
  }
  if (!options.dumpFrames.empty() && !events.OpenFrameDump(options.dumpFrames)) {
    fprintf(stderr, "tolvik: cannot write frames to %s\n", options.dumpFrames.c_str());
    return false;
  }
  return true;
}

// Qt's platform before Qt starts: offscreen for --headless. False, with a
// line on standard error, when there is no display to show the window on.
bool ChooseQtPlatform(bool headlessOption) {
  if (headlessOption) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty() &&
             qgetenv("WAYLAND_DISPLAY").isEmpty()) {
    fprintf(stderr,
            "tolvik: no display (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless,\n"
            "or set QT_QPA_PLATFORM (linuxfb on a framebuffer handheld)\n");
    return false;
  }
  return true;
}

// What the run knows of its display once Qt has started.
struct Display {
  QString platform;
  bool framebuffer = false;
  bool headless = false;
  QScreen* primary = nullptr;
};

Display ReadDisplay(bool headlessOption) {
  Display display;
  display.platform = QGuiApplication::platformName();
  display.framebuffer = display.platform == "linuxfb" || display.platform == "eglfs";
  display.headless =
      headlessOption || display.platform == "offscreen" || display.platform == "minimal";
  display.primary = QGuiApplication::primaryScreen();
  return display;
}

// The arguments after the options, as the command line handed to a running client.
std::u16string JoinCommandLine(const std::vector<std::string>& positional) {
  std::u16string commandLine;
  for (size_t i = 0; i < positional.size(); ++i) {
    if (i) commandLine += u' ';
    commandLine += Utf8ToWide(positional[i]);
  }
  return commandLine;
}

// The layout: the option, else the setting, else by platform and screen.
// Leaves the player's settings key chosen, where the window's own settings
// (the layout, the desktop window's place) are.
WindowLayout ChooseLayout(const std::string& layoutOption, const Display& display) {
  SetSettingsKey(kPlayerSettingsKey);
  std::u16string layoutSetting;
  ReadSettingString(kLayoutSetting, layoutSetting);
  QScreen* primary = display.primary;
  return ChooseWindowLayout(LayoutInputs{layoutOption, WideToUtf8(layoutSetting),
                                         display.platform.toStdString(),
                                         primary ? primary->size().width() : 0,
                                         primary ? primary->size().height() : 0});
}

// The desktop layout's bars, its PTZ buttons over the video, and its place
// on `screen` as the window last kept it.
QtDesktopArrangement MakeDesktopArrangement(const Rect& screen) {
  QtDesktopArrangement desktop;
  desktop.enabled = true;
  desktop.toolBar = {kIdChannelBox,       kIdConnectButton, 0,
                     kIdSnapshotButton,   kIdFullScreenButton, kIdHistoryButton,
                     kIdSettingButton};
  desktop.statusBar = {kIdStatusLabel, 0, kIdSizeLabel, kIdRateLabel, kIdTimeLabel};
  // Zoom, iris and focus in columns at the right, the arrows in a cross
  // left of them (the order of the skin's PTZ buttons).
  const QtOverlayButton cells[] = {{0, 2, 1}, {0, 2, 0}, {0, 6, 1}, {0, 4, 1}, {0, 5, 2},
                                   {0, 5, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}};
  for (size_t i = 0; i < std::size(cells); ++i) {
    QtOverlayButton cell = cells[i];
    cell.id = kIdPtzOverlayFirst + static_cast<int>(i);
    desktop.overlay.push_back(cell);
  }
  const int top = VideoAreaTop(3);
  desktop.skinVideo =
      Rect{kVideoAreaLeft, top, kVideoAreaLeft + kVideoAreaWidth, top + kVideoAreaHeight};
  std::u16string place;
  ReadSettingString(kDesktopGeometrySetting, place);
  desktop.geometry = ParseDesktopGeometry(WideToUtf8(place), screen);
  return desktop;
}

// The main window's screen, work area, zoom and layout.
QtWindowOptions MakeWindowOptions(const CommandLineOptions& options, const Display& display,
                                  bool desktopLayout) {
  QtWindowOptions windowOptions;
  QScreen* primary = display.primary;
  Rect screen{0, 0, 240, 320};
  // On a desktop window system the full-screen rules see the real monitor,
  // unless --screen names another screen; the desktop layout's full screen
  // covers the screen it is on wherever it runs.
  const bool realScreen = !display.framebuffer && (!display.headless || desktopLayout) &&
                          options.screenWidth == 0 && primary;
  // A high-density screen (a whole-number ratio of device to Qt pixels):
  // the screen is measured, and the video built, in device pixels.
  const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
  const int pixelRatio = ratio >= 2 && ratio == std::floor(ratio) ? static_cast<int>(ratio) : 1;
  if (options.screenWidth > 0) {
    screen = Rect{0, 0, options.screenWidth, options.screenHeight};
  } else if ((display.framebuffer || realScreen) && primary) {
    screen = Rect{0, 0, primary->size().width() * pixelRatio,
                  primary->size().height() * pixelRatio};
  }
  windowOptions.pixelRatio = pixelRatio;
  windowOptions.screen = screen;
  windowOptions.workArea = screen;
  windowOptions.headless = display.headless;
  windowOptions.placeOnScreen = display.framebuffer;
  windowOptions.realScreen = realScreen;
  if (options.zoom > 0) {
    windowOptions.zoom = options.zoom;
  } else if (!display.headless && !display.framebuffer && primary) {
    windowOptions.zoom = DefaultZoom(primary->availableGeometry().height());
  }
  if (desktopLayout) windowOptions.desktop = MakeDesktopArrangement(screen);
  return windowOptions;
}

class NoPower final : public PowerControl {
 public:
  void KeepDisplayOn() override {}
  void ResetIdleTimer() override {}
};

// Keeping the display on: nothing without a display, the desktop's
// screen-saver inhibit on a desktop, the default on a framebuffer.
void InstallPowerControl(const Display& display) {
  if (display.headless) {
    SetPowerControl(std::make_unique<NoPower>());
  } else if (!display.framebuffer) {
    SetPowerControl(MakeDesktopPower());
  }
}

QtDialogOptions MakeDialogOptions(const QtWindowOptions& windowOptions) {
  QtDialogOptions dialogOptions;
  dialogOptions.zoom = windowOptions.zoom;
  // Dialogs are laid out for a handheld's page. On a desktop monitor they
  // keep that page (magnified by the zoom) as a window of their own rather
  // than stretching their form over the whole monitor.
  dialogOptions.screen = windowOptions.realScreen ? Rect{0, 0, 240, 320} : windowOptions.screen;
  dialogOptions.headless = windowOptions.headless;
  dialogOptions.desktop = windowOptions.desktop.enabled;
  return dialogOptions;
}

// Hands the view the window's video surfaces, and the events what the window
// reports: slow handlers, message boxes and (with --events) repaints.
void ConnectWindow(QtWindow& window, PlayerView& view, EventLog& events, bool paintEvents) {
  // A magnified window shows its video at device pixels.
  if (window.Detail()) view.SetDetailSurface(window.Detail(), window.Detail()->Zoom());
  if (window.DesktopVideo()) view.SetDesktopVideo(window.DesktopVideo(), window.PixelRatio());
  window.SetSlowHandlerObserver([&events](uint32_t message, WParam wParam, int ms) {
    events.OnSlowHandler(message, wParam, ms);
  });
  if (paintEvents) window.SetPaintObserver([&events](const Rect& rect) { events.OnPaint(rect); });
  window.SetMessageBoxObserver(
      [&events](const std::u16string& caption, const std::u16string& text, int answer) {
        events.OnMessageBox(caption, text, answer);
      });
}

// Another start of the client raises this window or hands it its command line.
void ForwardOtherStarts(InstanceGuard& instance, std::atomic<Window*>& windowPtr) {
  instance.Listen([&windowPtr](InstanceRequest request) {
    Window* target = windowPtr.load();
    if (!target) return;
    if (request == InstanceRequest::kRaise) {
      target->PostMessage(kMsgBringToFront, 0, 0);
    } else {
      target->PostMessage(kMsgCommandLine, reinterpret_cast<WParam>(target), 0);
    }
  });
}

// Runs the script's actions when due (times from `startMs`), and after
// --run-for seconds the window's exit sequence.
void StartTimedRun(ScriptRunner* script, double runFor, int64_t startMs, QTimer& scriptTimer,
                   std::atomic<Window*>& windowPtr) {
  if (script) {
    QObject::connect(&scriptTimer, &QTimer::timeout, [script, startMs, &scriptTimer] {
      script->RunDue(MonotonicMs() - startMs);
      if (script->Done()) scriptTimer.stop();
    });
    scriptTimer.start(5);
  }
  if (runFor >= 0) {
    int64_t due = static_cast<int64_t>(runFor * 1000.0) - (MonotonicMs() - startMs);
    // Precise: a coarse timer may fire up to 5% early, ahead of script actions due before the end.
    QTimer::singleShot(static_cast<int>(std::max<int64_t>(0, due)), Qt::PreciseTimer, [&windowPtr] {
      if (Window* target = windowPtr.load()) {
        target->PostMessage(kWmCommand, MenuCommandWParam(MenuCommand::kChineseExit), 0);
      }
    });
  }
}

int Main(int argc, char** argv) {
  const int64_t startMs = MonotonicMs();
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.outcome != CommandLineOutcome::kRun) return ShowCommandLineOutcome(parsed);
  const CommandLineOptions& options = parsed.options;

  // A script that cannot be read stops everything before it starts.
  ScriptCommandTable scriptTable;
  std::atomic<Window*> windowPtr{nullptr};
  EventLog events;
  auto currentWindow = [&windowPtr] { return windowPtr.load(); };
  AddWindowActions(scriptTable, currentWindow, ScriptErrorReport(events));
  // The dialogs' actions (login, language, autoconnect, history-*).
  DialogActions dialogActions(currentWindow, ScriptErrorReport(events));
  dialogActions.AddActions(scriptTable);
  AddWallActions(scriptTable, currentWindow);
  std::atomic<DesktopApp*> desktopApp{nullptr};
  AddDesktopActions(scriptTable, desktopApp);
  std::unique_ptr<ScriptRunner> script;
  if (!options.script.empty() && !LoadScript(options.script, scriptTable, events, script)) return 2;
  if (!OpenEventOutputs(options, events)) return 2;

  const AppFolderSetup folder = PrepareAppFolder(options.home);
  if (!folder.ready) {
    fprintf(stderr, "tolvik: cannot use the application folder %s\n", folder.folder.c_str());
    return 1;
  }
  if (IsSetupRun(options)) return RunSetup(options, folder.folder);

  if (!ChooseQtPlatform(options.headless)) return 1;
  QApplication app(argc, argv);
  const Display display = ReadDisplay(options.headless);

  GetLog().Open(LogCreation::kOpenAlways);
  GetLog().LogWrite(kLogMessage, " ============== Player Started ==============");
  SetSettingsKey(kPlayerSettingsKey);
  LoadConfig();

  const std::u16string commandLine = JoinCommandLine(options.positional);
  InstanceGuard instance(folder.folder, WideToUtf8(kWindowTitle));
  if (instance.CheckOtherInstance(commandLine, AppFolderPath("exchange.tmp"))) {
    GetLog().LogWrite(kLogMessage, " Player Already Started So Exit! ");
    events.OnExit(0);
    return 0;
  }

  const WindowLayout layout = ChooseLayout(options.layout, display);
  if (layout == WindowLayout::kDesktop) {
    const int code = RunDesktopApplication(
        DesktopRun{events, scriptTable, script.get(), options.runFor, startMs, desktopApp});
    GetLog().LogWrite(kLogMessage, "program exit");
    events.OnExit(code);
    return code;
  }
  PointReplayActionsAtView(scriptTable, currentWindow);
  const bool desktopLayout = layout == WindowLayout::kClassic;
  const QtWindowOptions windowOptions = MakeWindowOptions(options, display, desktopLayout);
  const Rect screen = windowOptions.screen;
  FixedScreenMetrics metrics(screen.Width(), screen.Height());
  InstallPowerControl(display);
  // Message boxes of the other parts go through the main window.
  WindowMessageBoxService boxes(currentWindow);
  ScopedMessageBoxService boxService(&boxes);

  auto view = std::make_unique<PlayerView>(metrics);
  view->SetDesktopScreen(windowOptions.realScreen);
  if (!options.events.empty() || !options.dumpFrames.empty()) view->SetObserver(&events);
  SetDialogSystem(std::make_unique<QtDialogSystem>(MakeDialogOptions(windowOptions)));
  InstallDeviceOutputVolume();
  MainWindow::Hooks hooks;
  InstallDialogHooks(hooks);
  hooks.settingsDialog = [&dialogActions](Window& owner) {
    return dialogActions.RunSettings(&owner);
  };
  MainWindow mainWindow(*view, hooks);
  mainWindow.SetDesktopLayout(desktopLayout);
  QtWindowSystem windows(windowOptions);
  std::unique_ptr<Window> window = windows.CreateMainWindow(kWindowTitle, screen, &mainWindow);
  if (!window) {
    events.OnExit(1);
    return 1;
  }
  windowPtr.store(window.get());
  ConnectWindow(*static_cast<QtWindow*>(window.get()), *view, events, !options.events.empty());
  ForwardOtherStarts(instance, windowPtr);

  if (!commandLine.empty()) {
    window->SendMessage(kMsgCommandLine, reinterpret_cast<WParam>(window.get()),
                        reinterpret_cast<LParam>(commandLine.c_str()));
    DebugTrace("CmdLine = %s", WideToUtf8(commandLine).c_str());
  }
  window->Show(true);
  window->SendMessage(kWmPaint, 0, 0);

  QTimer scriptTimer;
  StartTimedRun(script.get(), options.runFor, startMs, scriptTimer, windowPtr);

  // The loop ends with the window's exit sequence; the window goes before
  // the view it shows.
  const int code = windows.RunMessageLoop();
  scriptTimer.stop();
  instance.StopListening();
  window->Destroy();
  view.reset();
  windowPtr.store(nullptr);
  window.reset();
  events.OnExit(code);
  return code;
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) { return tolvik::Main(argc, argv); }
