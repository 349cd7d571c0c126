#pragma once
// Text between the client's UTF-16 strings and Qt's, and the font faces tried
// for a face the handheld names.

#include <QString>
#include <QStringList>
#include <string>

namespace tolvik {

inline QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

// The named face when the system has it, else the closest faces that hold
// Chinese, in turn.
inline QStringList FontFamilies(const std::u16string& face) {
  QStringList families;
  if (!face.empty()) families << ToQString(face);
  families << "WenQuanYi Micro Hei"
           << "Noto Sans CJK SC"
           << "DejaVu Sans";
  return families;
}

}  // namespace tolvik
