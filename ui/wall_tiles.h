// What the tiles of a camera wall play: a page of a device login's cameras,
// or the saved logins themselves ("Saved cameras"): a device login's first
// camera, an RTSP login's address, an ONVIF camera's smallest profile.
#pragma once

#include <string>
#include <vector>

#include "shell/session_settings.h"

namespace tolvik {

struct WallTile {
  ServerRecord login;
  int channel = 0;  // device logins: the camera (0-15); else unused
  std::u16string name;  // drawn at the foot of the tile's picture
};

// Page `page` of a wall of `layout` tiles over the device login's cameras.
std::vector<WallTile> DeviceWallTiles(const ServerRecord& login, int layout, int page);

// The saved-cameras wall: the layout that holds `count` logins on one page
// (4, 9, then 16 with more pages), its page count, and a page's tiles.
int SavedWallLayout(int count);
int SavedWallPageCount(int count);
std::vector<WallTile> SavedWallTiles(const std::vector<ServerRecord>& logins, int page);

}  // namespace tolvik
