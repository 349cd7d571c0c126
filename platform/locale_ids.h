// The system's and the user's language identifiers, taken from the Linux locale
// and given as the handheld's language identifiers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvik {

constexpr uint16_t kLangChinesePrc = 0x0804;
constexpr uint16_t kLangChineseTaiwan = 0x0404;
constexpr uint16_t kLangEnglishUs = 0x0409;

// Maps a locale name such as "zh_CN.UTF-8" to a language identifier; C, POSIX,
// empty and unknown names count as English (US).
uint16_t LanguageIdFromLocaleName(std::string_view name);
// The system default: LANG.
uint16_t SystemLanguageId();
// The user interface language: LC_ALL, then LC_MESSAGES, then LANG.
uint16_t UserLanguageId();

}  // namespace tolvik
