/*
 * Implements the plain-text skin grammar. FindSkinMarker locates the start, FindSkinBlock finds a
 * block name after it and the empty line ending it, and FindSkinValue finds a key's value inside
 * that range. ParseSkinNumber converts the value, and ParseSkinButton chains these steps to fill a
 * SkinButton.
 */
#include "ui/skin/skin_text.h"

#include <limits>

#include "platform/text_converter.h"

namespace tolvik {
namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr auto npos = std::string_view::npos;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

size_t FindSkinMarker(std::string_view text) { return text.find(kSkinMarker); }

SkinBlock FindSkinBlock(std::string_view text, size_t start, std::string_view name) {
  SkinBlock block;
  // A missing marker, a start past the text or an empty name gives a block that is not found.
  if (start == npos || start > text.size() || name.empty()) return block;
  block.begin = text.find(name, start);
  // The end stays npos when no empty line follows, which leaves the block without values.
  if (block.begin != npos) block.end = text.find(kEmptyLine, block.begin);
  return block;
}

std::optional<SkinValue> FindSkinValue(std::string_view text, const SkinBlock& block,
                                       std::string_view key) {
  if (!block.Found() || !block.HasEnd()) return std::nullopt;
  const size_t keyPos = text.find(key, block.begin);
  // The key only has to start before the end. Its value line may run past it.
  if (keyPos == npos || keyPos >= block.end) return std::nullopt;
  const size_t valueStart = keyPos + key.size();
  const size_t lineEnd = text.find(kLineEnd, valueStart);
  if (lineEnd == npos) return std::nullopt;
  return SkinValue{keyPos, text.substr(valueStart, lineEnd - valueStart)};
}

int32_t ParseSkinNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  int64_t result = 0;
  // Digits saturate at 2^31 so that negation can reach INT32_MIN. For example, "-3000000000" gives
  // -2147483648, "3000000000" gives 2147483647, and "" or "x" gives 0.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    result = result * 10 + (value[i] - '0');
    if (result > kLimit) result = kLimit;
  }
  if (negative) return static_cast<int32_t>(-result);
  return static_cast<int32_t>(result > kLimit - 1 ? kLimit - 1 : result);
}

void ParseSkinButton(std::string_view text, size_t start, std::string_view name,
                     SkinButton& button) {
  button = SkinButton{};
  const SkinBlock block = FindSkinBlock(text, start, name);
  auto raw = [&](std::string_view key) -> std::string_view {
    auto value = FindSkinValue(text, block, key);
    if (!value) return {};
    // Values longer than kSkinValueMax are cut to 99 bytes before parsing.
    return value->raw.substr(0, kSkinValueMax);
  };
  auto number = [&](std::string_view name) {
    return ParseSkinNumber(raw(std::string(name) + "="));
  };
  for (const SkinNumberKey& key : kSkinPlacementKeys) button.*key.field = number(key.name);
  button.bigStep = number("BigStep");
  button.fontName = AnsiToWide(raw("Font="));
  if (button.fontName.size() > kSkinFontNameMax) button.fontName.resize(kSkinFontNameMax);
  for (const SkinNumberKey& key : kSkinFontKeys) button.*key.field = number(key.name);
  // Any nonzero ScrollText becomes 1.
  button.scrollText = number("ScrollText") != 0 ? 1 : 0;
  // The derived fields come from the parsed values. For example, height 40 and width 20 give
  // isVertical 1, and a BigStep of 0 or below gives stepSign -1.
  button.isVertical = button.height > button.width ? 1 : 0;
  button.stepSign = button.bigStep > 0 ? 1 : -1;
}

}  // namespace tolvik
