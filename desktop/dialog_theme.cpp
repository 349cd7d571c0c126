/*
 * Builds the dark palette from a fixed set of colours and installs it application-wide on the
 * Fusion style; it also finds icons with a bundled fallback. DarkPalette derives the frame shades
 * from the button and base colours. It gives the disabled group greyed text and flat backgrounds.
 * ApplyDarkTheme hands the same palette to the application and to tool tips.
 */
#include "desktop/dialog_theme.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>

namespace tolvik {
namespace {

// The eight base colours; every other shade in the palette is one of these lightened or darkened,
// or plain white or black.
const QColor kWindow(0x2b, 0x2d, 0x31);
const QColor kBase(0x1e, 0x1f, 0x22);
const QColor kAlternate(0x26, 0x28, 0x2b);
const QColor kText(0xe6, 0xe6, 0xe6);
const QColor kDisabledText(0x80, 0x83, 0x88);
const QColor kButton(0x3a, 0x3d, 0x42);
const QColor kHighlight(0x2f, 0x7d, 0xd6);
const QColor kLink(0x6c, 0xb4, 0xff);

}  // namespace

QPalette DarkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kWindow);
  palette.setColor(QPalette::WindowText, kText);
  palette.setColor(QPalette::Base, kBase);
  palette.setColor(QPalette::AlternateBase, kAlternate);
  palette.setColor(QPalette::ToolTipBase, kButton);
  palette.setColor(QPalette::ToolTipText, kText);
  palette.setColor(QPalette::PlaceholderText, kDisabledText);
  palette.setColor(QPalette::Text, kText);
  palette.setColor(QPalette::Button, kButton);
  palette.setColor(QPalette::ButtonText, kText);
  palette.setColor(QPalette::BrightText, Qt::white);
  // lighter(130) scales brightness to 130% and darker(120) divides it by 1.2. That gives Fusion
  // the brighter Light and Midlight and the darker Mid and Dark edges it draws bevels and frames
  // with.
  palette.setColor(QPalette::Light, kButton.lighter(130));
  palette.setColor(QPalette::Midlight, kButton.lighter(115));
  palette.setColor(QPalette::Mid, kButton.darker(120));
  palette.setColor(QPalette::Dark, kBase.darker(130));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, kHighlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Link, kLink);
  palette.setColor(QPalette::LinkVisited, kLink.darker(120));
  // Disabled text in all three text roles turns grey, and disabled buttons and fields sink to the
  // window colour so they stop looking pressable.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, kDisabledText);
  }
  palette.setColor(QPalette::Disabled, QPalette::Button, kWindow);
  palette.setColor(QPalette::Disabled, QPalette::Base, kWindow);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, kButton);
  return palette;
}

void ApplyDarkTheme(QApplication& app) {
  // When Fusion cannot be created the platform style stays, with the dark palette still laid over
  // it.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  // The palette alone: an application-wide style sheet would put every
  // widget under the style-sheet style, which repaints and caches more.
  app.setPalette(DarkPalette());
  // Tool tips keep a palette of their own, so they get the dark one separately.
  QToolTip::setPalette(DarkPalette());
}

// The theme is asked first; the resource icon at :/icons/NAME.png is only the fallback fromTheme
// returns when the theme has no such name.
QIcon DesktopIcon(const char* themeName) {
  const QString name = QString::fromLatin1(themeName);
  // QIcon finds the name@2x.png beside it for high-density screens.
  return QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".png")));
}

}  // namespace tolvik
