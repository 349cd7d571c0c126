#include "ui/language.h"

#include <string>

#include "platform/locale_ids.h"
#include "shell/settings.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// Decimal number with optional leading white space and sign; anything else is 0.
int ParseLanguageValue(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 1000000) value = 1000000;  // any large value is neither 1 nor 2
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

void ChooseLanguageFor(uint16_t systemLanguage, uint16_t userLanguage) {
  SetSettingsKey(kLoginSettingsKey);
  std::u16string text;
  const int value = ReadSettingString(u"_language", text) ? ParseLanguageValue(text) : 0;
  if (value == 1) {
    SetLanguageFlag(0);  // the table keeps what it holds
  } else if (value == 2) {
    SetEnglishTexts();
  } else if (systemLanguage == kLangChinesePrc && userLanguage == kLangChinesePrc) {
    SetChineseTexts();
  } else {
    SetEnglishTexts();
  }
}

void ChooseLanguage() { ChooseLanguageFor(SystemLanguageId(), UserLanguageId()); }

}  // namespace tolvik
