// Which of a camera's streams a tile plays: chosen by the tile's size
// (automatic), or fixed by the user to the main or the sub-stream. Kept
// with the layout as the tile's "stream" attribute ("main", "sub"; automatic
// is left out, so older files read as automatic).
#pragma once

#include <optional>
#include <string_view>

namespace tolvik {

enum class StreamChoice { kAuto, kMain, kSub };

// "auto", "main" or "sub".
const char* StreamChoiceName(StreamChoice choice);
std::optional<StreamChoice> ParseStreamChoice(std::string_view name);

}  // namespace tolvik
