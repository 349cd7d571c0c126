// The start-up language choice: the "_language" setting under the login
// settings key ("1" Chinese, "2" English), else the locale (Chinese only when
// both the system and the user language are Chinese, PRC).
#pragma once

#include <cstdint>

namespace tolvik {

// Reads the setting and the platform's language identifiers. Selects the login
// settings key as a side effect.
void ChooseLanguage();
// The same with the two language identifiers given.
void ChooseLanguageFor(uint16_t systemLanguage, uint16_t userLanguage);

}  // namespace tolvik
