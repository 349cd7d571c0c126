#include "desktop/desktop_script.h"

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>

#include "desktop/desktop_app.h"
#include "desktop/desktop_window.h"
#include "records/record_store.h"

namespace tolvik {
namespace {

bool ParseNumber(const std::string& text, int low, int high, int& value) {
  bool ok = false;
  value = QString::fromStdString(text).toInt(&ok);
  return ok && value >= low && value <= high;
}

// A layout's name from the script's words after the verb (UTF-8).
std::u16string NameOf(const std::vector<std::string>& args) {
  std::string name;
  for (size_t i = 1; i < args.size(); ++i) name += (i > 1 ? " " : "") + args[i];
  return QString::fromStdString(name).toStdU16String();
}

}  // namespace

std::vector<DesktopScriptCommand> DesktopScriptCommands(std::function<DesktopApp*()> app) {
  auto current = [app]() -> DesktopWindow* {
    DesktopApp* running = app();
    return running ? running->CurrentWindow() : nullptr;
  };
  std::vector<DesktopScriptCommand> commands;
  commands.push_back(
      {"layout",
       [](const std::vector<std::string>& args) -> std::string {
         if (args.size() == 1 && ParseArrangement(args[0])) return {};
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
         if (args.size() < 2 || args.size() > 3 || !ParseNumber(args[0], 1, 16, value) ||
             !ParseNumber(args[1], 1, 10000, value) ||
             (args.size() == 3 && !ParseNumber(args[2], 1, kDeviceCameras, value))) {
           return "takes a tile K (1-16), a saved login ROW from 1 and an optional CAMERA (1-16)";
         }
         return {};
       },
       [current](const std::vector<std::string>& args) {
         int tile = 0, row = 0, camera = 1;
         ParseNumber(args[0], 1, 16, tile);
         ParseNumber(args[1], 1, 10000, row);
         if (args.size() == 3) ParseNumber(args[2], 1, kDeviceCameras, camera);
         if (DesktopWindow* window = current()) {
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
                          window->Grid().ToggleEnlarged(tile - 1);
                        }
                      }});
  commands.push_back({"window",
                      [](const std::vector<std::string>& args) -> std::string {
                        return args.size() == 1 && args[0] == "new" ? std::string()
                                                                    : "takes new";
                      },
                      [app](const std::vector<std::string>&) {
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
           if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
             dialog->reject();
           return;
         }
         // Opened from the event loop: a dialog runs a loop of its own, and
         // the script's next actions (its cancel) run inside that loop.
         const std::string which = args[0];
         QTimer::singleShot(0, [app, current, which] {
           DesktopApp* running = app();
           DesktopWindow* window = current();
           if (!running || !window) return;
           const DesktopHooks& hooks = running->Hooks();
           if (which == "camera" && hooks.editCamera) {
             if (const std::optional<ServerRecord> login = hooks.editCamera(window, nullptr)) {
               SaveLogin(*login);
               running->ReloadLogins();
             }
           } else if (which == "preferences" && hooks.preferences) {
             hooks.preferences(window);
             window->Retranslate();
           } else if (which == "about" && hooks.about) {
             hooks.about(window);
           }
         });
       }});
  return commands;
}

}  // namespace tolvik
