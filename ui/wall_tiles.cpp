#include "ui/wall_tiles.h"

#include <cstdio>

#include "platform/text_converter.h"
#include "stream/login_source.h"
#include "ui/wall_layout.h"

namespace tolvik {

std::vector<WallTile> DeviceWallTiles(const ServerRecord& login, int layout, int page) {
  std::vector<WallTile> tiles;
  if (!IsWallLayout(layout)) return tiles;
  const int first = WallFirstChannel(layout, page);
  for (int i = 0; i < layout && first + i < kWallCameras; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "cam%02d", first + i + 1);
    tiles.push_back(WallTile{login, first + i, Utf8ToWide(name)});
  }
  return tiles;
}

int SavedWallLayout(int count) {
  if (count <= 4) return 4;
  return count <= 9 ? 9 : 16;
}

int SavedWallPageCount(int count) {
  const int layout = SavedWallLayout(count);
  return count <= layout ? 1 : (count + layout - 1) / layout;
}

std::vector<WallTile> SavedWallTiles(const std::vector<ServerRecord>& logins, int page) {
  const int count = static_cast<int>(logins.size());
  const int layout = SavedWallLayout(count);
  const int pages = SavedWallPageCount(count);
  if (page < 1) page = 1;
  if (page > pages) page = pages;
  std::vector<WallTile> tiles;
  for (int i = (page - 1) * layout; i < count && i < page * layout; ++i) {
    tiles.push_back(WallTile{logins[i], 0, LoginTileName(logins[i])});
  }
  return tiles;
}

}  // namespace tolvik
