// The desktop application's texts: every text in English and Simplified
// Chinese, picked by the language flag the skinned window uses too.
#pragma once

#include <QString>

#include "shell/status_texts.h"

namespace tolvik {

inline QString DesktopText(const char16_t* english, const char16_t* chinese) {
  return QString::fromUtf16(Tr(english, chinese));
}

inline QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace tolvik
