// The client's colours, text alignments and fonts as Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <algorithm>

#include "platform/qt/qt_text.h"
#include "platform/window.h"

namespace tolvik {

inline QColor ToQColor(Colour colour) {
  return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

inline Qt::Alignment ToQtAlign(TextAlign align) {
  switch (align) {
    case TextAlign::kCentre:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlign::kLeft:
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The handheld names its fonts by face; the closest faces here are tried in turn.
inline QFont ToQFont(const Font& font, int zoom) {
  QFont qfont;
  qfont.setFamilies(FontFamilies(font.face));
  // A cell height of h pixels holds glyphs of about 4/5 h.
  int pixels = std::max(1, (font.pixelHeight > 0 ? font.pixelHeight : 15) * 4 / 5);
  qfont.setPixelSize(pixels * zoom);
  return qfont;
}

}  // namespace tolvik
