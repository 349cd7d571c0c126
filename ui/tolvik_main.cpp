// The tolvik executable: start-up, single instance, the main window on Qt,
// the message loop, and scripted runs.
#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app_folder.h"
#include "media/audio_output.h"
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
#include "records/record_store.h"
#include "shell/config.h"
#include "shell/diagnostic_log.h"
#include "shell/settings.h"
#include "ui/dialog_actions.h"
#include "ui/dialog_hooks.h"
#include "ui/events.h"
#include "ui/layout_choice.h"
#include "ui/main_window.h"
#include "ui/player_view.h"
#include "ui/script.h"
#include "ui/wall_actions.h"

namespace tolvik {
namespace {

constexpr char16_t kWindowTitle[] = u"Ulra";

struct Options {
  std::string home;
  bool headless = false;
  std::string script;
  std::string events;
  std::string dumpFrames;
  double runFor = -1;
  int zoom = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  std::string layout;  // --layout, empty when not given
  std::vector<std::string> positional;
  // Set-up modes: they change the application folder and exit.
  std::vector<std::string> saveLogin;  // server, port, user, password
  std::string autoConnect;             // "on" or "off"
};

const char kUsage[] =
    "Usage: tolvik [OPTIONS] [ARGUMENTS...]\n"
    "Live view of video-surveillance devices.\n"
    "\n"
    "Options:\n"
    "  --home DIR           application folder (settings, records, skin, photos, log)\n"
    "  --headless           run without a display (Qt offscreen platform)\n"
    "  --script FILE        timed actions, one a line: SECONDS ACTION ARGS...\n"
    "                       actions: channel N, connect, tap X Y [HOLD_MS], answer yes|no,\n"
    "                       screenshot FILE.png, quit, login USER PASSWORD SERVER PORT [NOTE...],\n"
    "                       language en|zh, autoconnect on|off, history-select ROW,\n"
    "                       history-delete ROW (its question takes the next answer),\n"
    "                       key NAME [HOLD_MS] (left right up down plus minus f f11 s w 0-9\n"
    "                       backspace enter),\n"
    "                       fullscreen on|off, resize WIDTH HEIGHT (the desktop window)\n"
    "  --events FILE|-      write events as JSON Lines (status, frame, ptz, snapshot,\n"
    "                       messagebox, action, slow-handler, paint, exit)\n"
    "  --dump-frames FILE   append every picture drawn in the window as raw 240x192 RGB565\n"
    "  --run-for SECONDS    run the exit sequence after that time\n"
    "  --zoom N             show the 240x320 window N times larger\n"
    "  --layout skin|desktop\n"
    "                       the handheld's skinned window, or a resizable desktop window\n"
    "                       with tool and status bars (default: the setting \"layout\", else\n"
    "                       desktop on X11 or Wayland with a screen of at least 1024x600)\n"
    "  --screen WxH         the screen size the full-screen rules see\n"
    "  --save-login SERVER PORT USER PASSWORD   (SERVER may be rtsp://... or onvif://HOST)\n"
    "                       save a login as the newest record, then exit\n"
    "  --auto-connect on|off\n"
    "                       connect with the newest record right after start, then exit\n"
    "  --help               show this help\n"
    "  --version            show the version\n"
    "\n"
    "Arguments after the options form the command line handed to a running client.\n";

// 0 on success, else the exit code (and a message on standard error).
int ParseOptions(int argc, char** argv, Options& options, bool& stop) {
  stop = false;
  auto need = [&](int& i, const char* name) -> const char* {
    if (i + 1 >= argc) {
      fprintf(stderr, "tolvik: %s needs a value\n", name);
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = nullptr;
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      stop = true;
      return 0;
    } else if (arg == "--version") {
      printf("tolvik %s\n", TOLVIK_VERSION);
      stop = true;
      return 0;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--home") {
      if (!(value = need(i, "--home"))) return 2;
      options.home = value;
    } else if (arg == "--script") {
      if (!(value = need(i, "--script"))) return 2;
      options.script = value;
    } else if (arg == "--events") {
      if (!(value = need(i, "--events"))) return 2;
      options.events = value;
    } else if (arg == "--dump-frames") {
      if (!(value = need(i, "--dump-frames"))) return 2;
      options.dumpFrames = value;
    } else if (arg == "--run-for") {
      if (!(value = need(i, "--run-for"))) return 2;
      char* end = nullptr;
      options.runFor = strtod(value, &end);
      if (*end != '\0' || !(options.runFor >= 0) || options.runFor > 1e7) {
        fprintf(stderr, "tolvik: --run-for needs a number of seconds, not '%s'\n", value);
        return 2;
      }
    } else if (arg == "--zoom") {
      if (!(value = need(i, "--zoom"))) return 2;
      long zoom = 0;
      if (!ParseInt(value, zoom) || zoom < 1 || zoom > 8) {
        fprintf(stderr, "tolvik: --zoom needs a whole number from 1 to 8, not '%s'\n", value);
        return 2;
      }
      options.zoom = static_cast<int>(zoom);
    } else if (arg == "--layout") {
      if (!(value = need(i, "--layout"))) return 2;
      if (!ParseWindowLayout(value)) {
        fprintf(stderr, "tolvik: --layout needs skin or desktop, not '%s'\n", value);
        return 2;
      }
      options.layout = value;
    } else if (arg == "--screen") {
      if (!(value = need(i, "--screen"))) return 2;
      int w = 0, h = 0;
      char extra = 0;
      if (sscanf(value, "%dx%d%c", &w, &h, &extra) != 2 || w < 16 || h < 16 || w > 8192 ||
          h > 8192) {
        fprintf(stderr, "tolvik: --screen needs WIDTHxHEIGHT, not '%s'\n", value);
        return 2;
      }
      options.screenWidth = w;
      options.screenHeight = h;
    } else if (arg == "--save-login") {
      if (i + 4 >= argc) {
        fprintf(stderr, "tolvik: --save-login needs SERVER PORT USER PASSWORD\n");
        return 2;
      }
      options.saveLogin.assign(argv + i + 1, argv + i + 5);
      i += 4;
    } else if (arg == "--auto-connect") {
      if (!(value = need(i, "--auto-connect"))) return 2;
      options.autoConnect = value;
      if (options.autoConnect != "on" && options.autoConnect != "off") {
        fprintf(stderr, "tolvik: --auto-connect needs on or off\n");
        return 2;
      }
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.positional.push_back(argv[i]);
    } else if (arg.rfind("--", 0) == 0) {
      fprintf(stderr, "tolvik: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      // A Qt option (-platform, -style...): Qt takes it and its value.
      if (i + 1 < argc && argv[i + 1][0] != '-') ++i;
    } else {
      options.positional.push_back(arg);
    }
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

class NoPower final : public PowerControl {
 public:
  void KeepDisplayOn() override {}
  void ResetIdleTimer() override {}
};

int Main(int argc, char** argv) {
  int64_t startMs = MonotonicMs();
  Options options;
  bool stop = false;
  if (int code = ParseOptions(argc, argv, options, stop); code != 0 || stop) return code;

  // A script that cannot be read stops everything before it starts.
  ScriptCommandTable scriptTable;
  std::atomic<Window*> windowPtr{nullptr};
  EventLog events;
  AddWindowActions(
      scriptTable, [&windowPtr] { return windowPtr.load(); },
      [&events](const std::string& message) {
        fprintf(stderr, "tolvik: %s\n", message.c_str());
        events.OnScriptError(message);
      });
  // The dialogs' actions (login, language, autoconnect, history-*).
  DialogActions dialogActions([&windowPtr] { return windowPtr.load(); },
                              [&events](const std::string& message) {
                                fprintf(stderr, "tolvik: %s\n", message.c_str());
                                events.OnScriptError(message);
                              });
  dialogActions.AddActions(scriptTable);
  AddWallActions(scriptTable, [&windowPtr] { return windowPtr.load(); });
  std::unique_ptr<ScriptRunner> script;
  if (!options.script.empty()) {
    std::string text;
    if (!ReadFile(options.script, text)) {
      fprintf(stderr, "tolvik: cannot read script %s\n", options.script.c_str());
      return 2;
    }
    ScriptParseResult parsed = ParseScript(text, scriptTable);
    if (!parsed.ok) {
      fprintf(stderr, "tolvik: script %s %s\n", options.script.c_str(), parsed.error.c_str());
      return 2;
    }
    script = std::make_unique<ScriptRunner>(std::move(parsed.actions), scriptTable);
    script->SetObserver([&events](const ScriptAction& action) {
      events.OnAction(action.name, RedactedScriptArgs(action.name, action.args));
    });
  }
  if (!options.events.empty() && !events.OpenEvents(options.events)) {
    fprintf(stderr, "tolvik: cannot write events to %s\n", options.events.c_str());
    return 2;
  }
  if (!options.dumpFrames.empty() && !events.OpenFrameDump(options.dumpFrames)) {
    fprintf(stderr, "tolvik: cannot write frames to %s\n", options.dumpFrames.c_str());
    return 2;
  }

  // The application folder stands for the handheld's program directory.
  std::string exe = ExecutablePath();
  AppFolderChoice folder = ChooseAppFolder(exe, options.home);
  // An installation's skin and help page are read where they are; other runs
  // copy the missing ones into the folder.
  DefaultsChoice defaults = DefaultsFolder(exe);
  if (!SeedAppFolder(folder.folder, defaults.readInPlace ? std::string() : defaults.folder)) {
    fprintf(stderr, "tolvik: cannot use the application folder %s\n", folder.folder.c_str());
    return 1;
  }
  SetAppFolder(folder.folder);
  if (defaults.readInPlace) SetDefaultsReadFolder(defaults.folder);

  if (!options.saveLogin.empty() || !options.autoConnect.empty()) {
    // The store's own lines about a failed write go to the log (or, when the
    // folder cannot take it, to standard error).
    GetLog().Open(LogCreation::kOpenAlways);
    int code = 0;
    if (!options.saveLogin.empty()) {
      ServerRecord record;
      record.server = Utf8ToWide(options.saveLogin[0]);
      record.port = Utf8ToWide(options.saveLogin[1]);
      record.user = Utf8ToWide(options.saveLogin[2]);
      record.password = Utf8ToWide(options.saveLogin[3]);
      TakeKindFromServerField(&record);  // "rtsp://..." or "onvif://HOST"
      LoadLastLogin();                   // creates an empty record file on first use
      if (SaveLogin(record) != 1) {
        fprintf(stderr, "tolvik: the record file in %s cannot be read\n", folder.folder.c_str());
        code = 1;
      } else {
        // The store rewrites the file only when it can; tell whether it did.
        ServerRecord saved = record;
        saved.Clamp();
        std::vector<RecordListEntry> rows = ListRecords();
        if (rows.empty() || rows[0].server != saved.server || rows[0].port != saved.port) {
          fprintf(stderr, "tolvik: the login could not be saved in %s\n", folder.folder.c_str());
          code = 1;
        }
      }
    }
    if (!options.autoConnect.empty()) {
      SetSettingsKey(kLoginSettingsKey);
      if (!WriteSettingString(u"_RootPlay", options.autoConnect == "on" ? u"1" : u"2")) {
        fprintf(stderr, "tolvik: the settings in %s cannot be written\n", folder.folder.c_str());
        code = 1;
      }
    }
    return code;
  }

  if (options.headless) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty() &&
             qgetenv("WAYLAND_DISPLAY").isEmpty()) {
    fprintf(stderr,
            "tolvik: no display (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless,\n"
            "or set QT_QPA_PLATFORM (linuxfb on a framebuffer handheld)\n");
    return 1;
  }
  QApplication app(argc, argv);
  QString platform = QGuiApplication::platformName();
  bool framebuffer = platform == "linuxfb" || platform == "eglfs";
  bool headless = options.headless || platform == "offscreen" || platform == "minimal";

  GetLog().Open(LogCreation::kOpenAlways);
  GetLog().LogWrite(kLogMessage, " ============== Player Started ==============");
  SetSettingsKey(kPlayerSettingsKey);
  LoadConfig();

  std::u16string commandLine;
  for (size_t i = 0; i < options.positional.size(); ++i) {
    if (i) commandLine += u' ';
    commandLine += Utf8ToWide(options.positional[i]);
  }
  InstanceGuard instance(folder.folder, WideToUtf8(kWindowTitle));
  if (instance.CheckOtherInstance(commandLine, AppFolderPath("exchange.tmp"))) {
    GetLog().LogWrite(kLogMessage, " Player Already Started So Exit! ");
    events.OnExit(0);
    return 0;
  }

  // The layout: the option, else the setting, else by platform and screen.
  QScreen* primary = QGuiApplication::primaryScreen();
  // The window's own settings (the layout, the desktop window's place) are
  // under the player's key, where the window writes its place on closing.
  SetSettingsKey(kPlayerSettingsKey);
  std::u16string layoutSetting;
  ReadSettingString(kLayoutSetting, layoutSetting);
  const WindowLayout layout = ChooseWindowLayout(
      LayoutInputs{options.layout, WideToUtf8(layoutSetting), platform.toStdString(),
                   primary ? primary->size().width() : 0, primary ? primary->size().height() : 0});
  const bool desktopLayout = layout == WindowLayout::kDesktop;

  // Screen, work area and zoom.
  QtWindowOptions windowOptions;
  Rect screen{0, 0, 240, 320};
  // On a desktop window system the full-screen rules see the real monitor,
  // unless --screen names another screen; the desktop layout's full screen
  // covers the screen it is on wherever it runs.
  const bool realScreen =
      !framebuffer && (!headless || desktopLayout) && options.screenWidth == 0 && primary;
  // A high-density screen (a whole-number ratio of device to Qt pixels):
  // the screen is measured, and the video built, in device pixels.
  const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
  const int pixelRatio = ratio >= 2 && ratio == std::floor(ratio) ? static_cast<int>(ratio) : 1;
  if (options.screenWidth > 0) {
    screen = Rect{0, 0, options.screenWidth, options.screenHeight};
  } else if ((framebuffer || realScreen) && primary) {
    screen = Rect{0, 0, primary->size().width() * pixelRatio,
                  primary->size().height() * pixelRatio};
  }
  windowOptions.pixelRatio = pixelRatio;
  windowOptions.screen = screen;
  windowOptions.workArea = screen;
  windowOptions.headless = headless;
  windowOptions.placeOnScreen = framebuffer;
  windowOptions.realScreen = realScreen;
  if (options.zoom > 0) {
    windowOptions.zoom = options.zoom;
  } else if (!headless && !framebuffer && primary) {
    windowOptions.zoom = DefaultZoom(primary->availableGeometry().height());
  }
  if (desktopLayout) {
    QtDesktopArrangement& desktop = windowOptions.desktop;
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
    desktop.skinVideo = Rect{kVideoAreaLeft, top, kVideoAreaLeft + kVideoAreaWidth,
                             top + kVideoAreaHeight};
    std::u16string place;
    ReadSettingString(kDesktopGeometrySetting, place);
    desktop.geometry = ParseDesktopGeometry(WideToUtf8(place), screen);
  }
  FixedScreenMetrics metrics(screen.Width(), screen.Height());

  if (headless) {
    SetPowerControl(std::make_unique<NoPower>());
  } else if (!framebuffer) {
    SetPowerControl(MakeDesktopPower());
  }
  // Message boxes of the other parts go through the main window.
  WindowMessageBoxService boxes([&windowPtr] { return windowPtr.load(); });
  ScopedMessageBoxService boxService(&boxes);

  auto view = std::make_unique<PlayerView>(metrics);
  view->SetDesktopScreen(realScreen);
  if (!options.events.empty() || !options.dumpFrames.empty()) view->SetObserver(&events);
  QtDialogOptions dialogOptions;
  dialogOptions.zoom = windowOptions.zoom;
  // Dialogs are laid out for a handheld's page. On a desktop monitor they
  // keep that page (magnified by the zoom) as a window of their own rather
  // than stretching their form over the whole monitor.
  dialogOptions.screen = realScreen ? Rect{0, 0, 240, 320} : screen;
  dialogOptions.headless = headless;
  dialogOptions.desktop = desktopLayout;
  SetDialogSystem(std::make_unique<QtDialogSystem>(dialogOptions));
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
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  // A magnified window shows its video at device pixels.
  if (qtWindow->Detail()) view->SetDetailSurface(qtWindow->Detail(), qtWindow->Detail()->Zoom());
  if (qtWindow->DesktopVideo()) {
    view->SetDesktopVideo(qtWindow->DesktopVideo(), qtWindow->PixelRatio());
  }
  qtWindow->SetSlowHandlerObserver([&events](uint32_t message, WParam wParam, int ms) {
    events.OnSlowHandler(message, wParam, ms);
  });
  if (!options.events.empty()) {
    qtWindow->SetPaintObserver([&events](const Rect& rect) { events.OnPaint(rect); });
  }
  qtWindow->SetMessageBoxObserver(
      [&events](const std::u16string& caption, const std::u16string& text, int answer) {
        events.OnMessageBox(caption, text, answer);
      });

  instance.Listen([&windowPtr](InstanceRequest request) {
    Window* target = windowPtr.load();
    if (!target) return;
    if (request == InstanceRequest::kRaise) {
      target->PostMessage(kMsgBringToFront, 0, 0);
    } else {
      target->PostMessage(kMsgCommandLine, reinterpret_cast<WParam>(target), 0);
    }
  });

  if (!commandLine.empty()) {
    window->SendMessage(kMsgCommandLine, reinterpret_cast<WParam>(window.get()),
                        reinterpret_cast<LParam>(commandLine.c_str()));
    DebugTrace("CmdLine = %s", WideToUtf8(commandLine).c_str());
  }
  window->Show(true);
  window->SendMessage(kWmPaint, 0, 0);

  QTimer scriptTimer;
  if (script) {
    QObject::connect(&scriptTimer, &QTimer::timeout, [&] {
      script->RunDue(MonotonicMs() - startMs);
      if (script->Done()) scriptTimer.stop();
    });
    scriptTimer.start(5);
  }
  if (options.runFor >= 0) {
    int64_t due = static_cast<int64_t>(options.runFor * 1000.0) - (MonotonicMs() - startMs);
    // Precise: a coarse timer may fire up to 5% early, ahead of script actions due before the end.
    QTimer::singleShot(static_cast<int>(std::max<int64_t>(0, due)), Qt::PreciseTimer, [&windowPtr] {
      if (Window* target = windowPtr.load()) {
        target->PostMessage(kWmCommand, MakeWParam(40012, 0), 0);
      }
    });
  }

  int code = windows.RunMessageLoop();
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
