#include "ui/wall_actions.h"

#include "platform/window.h"
#include "ui/player_view.h"
#include "ui/wall_layout.h"

namespace tolvik {

void AddWallActions(ScriptCommandTable& table, std::function<Window*()> window) {
  table.Add("wall", {[](const std::vector<std::string>& args) -> std::string {
                       long tiles = 0;
                       long page = 1;
                       if (!args.empty() && args[0] == "saved") {
                         if (args.size() > 2 || (args.size() == 2 && (!ParseInt(args[1], page) ||
                                                                      page < 1 || page > 1000)))
                           return "saved takes an optional PAGE from 1";
                         return {};
                       }
                       if (args.empty() || args.size() > 2 || !ParseInt(args[0], tiles) ||
                           !IsWallLayout(static_cast<int>(tiles))) {
                         return "takes N (1, 4, 9 or 16) and an optional PAGE";
                       }
                       if (args.size() == 2 && (!ParseInt(args[1], page) || page < 1 ||
                                                page > WallPageCount(static_cast<int>(tiles)))) {
                         return "page out of range: " + args[1];
                       }
                       return {};
                     },
                     [window](const std::vector<std::string>& args) {
                       long tiles = 0;  // 0: the saved-cameras wall
                       long page = 1;
                       ParseInt(args[0], tiles);
                       if (args.size() == 2) ParseInt(args[1], page);
                       if (Window* w = window()) {
                         w->PostMessage(kMsgShowWall, static_cast<WParam>(tiles),
                                        static_cast<LParam>(page));
                       }
                     },
                     nullptr});
  table.Add("tile", {[](const std::vector<std::string>& args) -> std::string {
                       long tile = 0;
                       if (args.size() != 1 || !ParseInt(args[0], tile) || tile < 1 ||
                           tile > kWallCameras) {
                         return "takes one tile number 1 to 16";
                       }
                       return {};
                     },
                     [window](const std::vector<std::string>& args) {
                       long tile = 0;
                       ParseInt(args[0], tile);
                       if (Window* w = window()) {
                         w->PostMessage(kMsgOpenTile, static_cast<WParam>(tile - 1), 0);
                       }
                     },
                     nullptr});
  table.Add("back", {[](const std::vector<std::string>& args) -> std::string {
                       return args.empty() ? std::string() : "takes no arguments";
                     },
                     [window](const std::vector<std::string>&) {
                       if (Window* w = window()) w->PostMessage(kMsgBackToWall, 0, 0);
                     },
                     nullptr});
}

}  // namespace tolvik
