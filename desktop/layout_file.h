// The desktop application's own file, "layouts.xml" in the application
// folder: the saved layouts (a name, an arrangement, the camera of each
// tile) and the open windows (the layout each shows, its screen, place and
// whether it is full screen), so both come back at the next start. The
// record file is not touched: a layout names its cameras by CameraRef.
//
//   <layouts version="1">
//     <layout name="Front" arrangement="1+5">
//       <tile index="0" kind="" server="10.0.0.2" port="8000" address="" channel="2"
//             stream="sub"/>
//     </layout>
//     <window screen="DP-1" x="0" y="0" width="1280" height="800" full="0">
//       <layout name="Front" arrangement="1+5"> ... </layout>
//     </window>
//   </layouts>
//
// Written whole to a temporary file, flushed to disk and renamed over the old
// one, so a crash or a full disk leaves the old or the new file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/camera_ref.h"
#include "desktop/stream_choice.h"
#include "desktop/tile_arrangement.h"

namespace tolvik {

constexpr char kLayoutFileName[] = "layouts.xml";

struct LayoutValue {
  std::u16string name;  // empty: not saved under a name
  Arrangement arrangement = Arrangement::k2x2;
  std::vector<std::optional<CameraRef>> tiles;  // TileCount(arrangement) entries
  std::vector<StreamChoice> streams;            // each tile's stream, as many
  bool operator==(const LayoutValue&) const = default;

  // Makes `tiles` and `streams` as long as the arrangement has tiles
  // (cameras past the end go).
  void FitTiles();
};

struct WindowPlace {
  LayoutValue layout;
  std::string screen;  // the screen's name; empty: the primary screen
  int x = 0;
  int y = 0;
  int width = 0;  // 0: the window's default place
  int height = 0;
  bool fullScreen = false;
  bool operator==(const WindowPlace&) const = default;
};

struct DesktopState {
  std::vector<LayoutValue> layouts;  // saved layouts, by name
  std::vector<WindowPlace> windows;  // open windows, the first one first
  bool operator==(const DesktopState&) const = default;

  const LayoutValue* FindLayout(const std::u16string& name) const;
  // Stores `layout` under its name (replacing one of the same name).
  void PutLayout(const LayoutValue& layout);
  bool RemoveLayout(const std::u16string& name);
};

std::string WriteLayoutFile(const DesktopState& state);
// Nothing when the text is not a layout file; unknown elements and
// attributes are skipped, as are tiles past their arrangement's end.
std::optional<DesktopState> ReadLayoutFile(const std::string& text);

// The file at `path`: an empty state when it is missing or unreadable.
DesktopState LoadLayoutFile(const std::string& path);
// False when it could not be written (the old file is then untouched).
bool SaveLayoutFile(const std::string& path, const DesktopState& state);

}  // namespace tolvik
