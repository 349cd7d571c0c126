/*
 * Maps a locale name to a language identifier by the first entry of kLocales whose prefix it
 * starts with, falling back to kLangEnglishUs. The name comes from the first environment variable
 * that is set and non-empty.
 */
#include "platform/locale_ids.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace tolvik {
namespace {
struct LocaleEntry {
  const char* prefix;
  uint16_t id;
};
// Longest prefixes first so that zh_TW is not taken for zh.
constexpr LocaleEntry kLocales[] = {
    {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04},
    {"zh_MO", 0x1404}, {"zh", 0x0804},    {"en_GB", 0x0809}, {"en_US", 0x0409},
    {"en", 0x0409},    {"de", 0x0407},    {"fr", 0x040C},    {"ja", 0x0411},
    {"ko", 0x0412},    {"es", 0x0C0A},    {"it", 0x0410},    {"ru", 0x0419},
};

const char* FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // An empty value counts as unset; when none is set, "" gives the default.
    if (value && *value) return value;
  }
  return "";
}
}  // namespace

uint16_t LanguageIdFromLocaleName(std::string_view name) {
  for (const auto& entry : kLocales) {
    std::string_view prefix(entry.prefix);
    // substr clamps to the name's length, so short names compare safely. "zh_TW.UTF-8" stops at
    // zh_TW before reaching zh, and "C.UTF-8" matches no entry.
    if (name.substr(0, prefix.size()) == prefix) return entry.id;
  }
  return kLangEnglishUs;
}

uint16_t SystemLanguageId() { return LanguageIdFromLocaleName(FirstSet({"LANG"})); }

uint16_t UserLanguageId() {
  return LanguageIdFromLocaleName(FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

}  // namespace tolvik
