// Registry-style settings with one process-wide current key, and the program
// directory (the application folder).
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

constexpr size_t kMaxSettingText = 199;

// Key paths used by the client.
inline const std::u16string kPlayerSettingsKey = u"Software\\Quenvar\\Tolvik\\settings";
// Under the player's key: "1" draws damaged pictures as they come instead of
// holding them back until the next key frame (off when missing).
inline constexpr char16_t kShowDamagedSetting[] = u"showdamaged";
inline const std::u16string kLoginSettingsKey = u"Software\\Quenvar\\Z2I\\settings";

void SetSettingsKey(const std::u16string& path);
std::u16string GetSettingsKey();

// 1 and the value on success; 0 with `value` unchanged otherwise.
int ReadSettingDword(const std::u16string& name, uint32_t& value);
// Texts longer than 199 characters are cut to 199.
int ReadSettingString(const std::u16string& name, std::u16string& value);
int WriteSettingString(const std::u16string& name, const std::u16string& value);
int WriteSettingDword(const std::u16string& name, uint32_t value);

// The application folder as wide text; always 1.
int GetProgramDirectory(std::u16string& directory);

}  // namespace tolvik
