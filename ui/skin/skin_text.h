// The skin text grammar (8-bit text, CR LF lines). Searches are plain text
// from the "[PocketPC]" marker on: a block is the first occurrence of its name
// and ends at the first empty line after it; a key is the first occurrence of
// its text (with "=") after the block name that starts before the block end,
// so "Left=" also matches inside "PushedLeft=".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/skin/skin_button.h"

namespace tolvik {

inline constexpr std::string_view kSkinMarker = "[PocketPC]";
// Longest key value kept (longer values are cut).
constexpr size_t kSkinValueMax = 99;
// Longest file name value in the "Files" block (longer ones are refused).
constexpr size_t kSkinFileValueMax = 259;
// Longest font name, in UTF-16 units, without the terminator.
constexpr size_t kSkinFontNameMax = 99;

// The numeric keys of a button block (written with "=" after the name) and
// the fields they fill, in the order the skin files write them: placement,
// then the font size and colours. BigStep, Font and ScrollText stand apart.
struct SkinNumberKey {
  std::string_view name;
  int32_t SkinButton::*field;
};
inline constexpr SkinNumberKey kSkinPlacementKeys[] = {
    {"Left", &SkinButton::left},
    {"Top", &SkinButton::top},
    {"Width", &SkinButton::width},
    {"Height", &SkinButton::height},
    {"PushedLeft", &SkinButton::pushedLeft},
    {"PushedTop", &SkinButton::pushedTop},
};
inline constexpr SkinNumberKey kSkinFontKeys[] = {
    {"PointSize", &SkinButton::pointSize}, {"FontRed", &SkinButton::fontRed},
    {"FontGreen", &SkinButton::fontGreen}, {"FontBlue", &SkinButton::fontBlue},
    {"BackRed", &SkinButton::backRed},     {"BackGreen", &SkinButton::backGreen},
    {"BackBlue", &SkinButton::backBlue},
};

// The position of the marker, or npos.
size_t FindSkinMarker(std::string_view text);

struct SkinBlock {
  size_t begin = std::string_view::npos;  // position of the name
  size_t end = std::string_view::npos;    // position of the CR LF CR LF that ends it
  bool Found() const { return begin != std::string_view::npos; }
  // Only a block with an empty line after it has values.
  bool HasEnd() const { return end != std::string_view::npos; }
};

SkinBlock FindSkinBlock(std::string_view text, size_t start, std::string_view name);

struct SkinValue {
  size_t keyPos = 0;     // where the key text starts
  std::string_view raw;  // from after "=" to the CR LF, uncut
};

// The key's value inside the block, or none when the block has no end, the key
// does not start before it, or its line does not end with CR LF.
std::optional<SkinValue> FindSkinValue(std::string_view text, const SkinBlock& block,
                                       std::string_view key);

// Decimal integer after optional white space and sign, up to the first
// non-digit; no digits gives 0; values outside 32 bits saturate.
int32_t ParseSkinNumber(std::string_view value);

// Every key of a button block, in the order they are read.
inline constexpr std::string_view kSkinButtonKeys[] = {
    "Left=",    "Top=",       "Width=",     "Height=",     "PushedLeft=", "PushedTop=",
    "BigStep=", "Font=",      "PointSize=", "FontRed=",    "FontGreen=",  "FontBlue=",
    "BackRed=", "BackGreen=", "BackBlue=",  "ScrollText=",
};

// Fills `button` from the block `name` (all fields 0 first), then computes
// isVertical and stepSign.
void ParseSkinButton(std::string_view text, size_t start, std::string_view name,
                     SkinButton& button);

}  // namespace tolvik
