// A report of a skin as the client reads it, for people who make skins: every
// block and value as parsed (JSON) and warnings for the grammar's traps.
#pragma once

#include <string>
#include <vector>

namespace tolvik {

struct SkinReport {
  bool readable = false;  // the file could be read
  std::string json;       // the whole report, warnings included
  std::vector<std::string> warnings;
};

// Reads the file like the player skin does (pictures from its folder).
SkinReport CheckSkinFile(const std::u16string& path);
// The same for a text in memory; `directory` ends with a separator.
SkinReport CheckSkinText(const std::string& text, const std::u16string& directory,
                         const std::u16string& displayPath = {});

}  // namespace tolvik
