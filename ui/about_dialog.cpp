/*
 * Builds the About dialog's layout: an icon, the product line, and labels for the version and a
 * build number made from the compile date. The version comes from TOLVIK_VERSION, which falls back
 * to "0" when the build leaves it undefined. The build number turns __DATE__ into yyyymmdd. Both
 * texts are computed again each time the template is built.
 */
#include "ui/about_dialog.h"

#include <cstring>

#include "platform/text_converter.h"

#ifndef TOLVIK_VERSION
#define TOLVIK_VERSION "0"
#endif

namespace tolvik {
namespace {
// __DATE__ is "Mmm dd yyyy".
std::string BuildDate() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* date = __DATE__;
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    // The loop checks all twelve names. If none matches, month stays 0.
    if (std::strncmp(date, kMonths[i], 3) == 0) month = i + 1;
  }
  // A single-digit day is padded with a space in __DATE__. Position 4 then counts as 0 tens, and
  // position 5 alone gives the day.
  int day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
  char text[32];
  // "%.4s" takes exactly the four year digits that start at offset 7. Month and day are
  // zero-padded to two digits each, so the result has eight digits.
  std::snprintf(text, sizeof text, "%.4s%02d%02d", date + 7, month, day);
  return text;
}
}  // namespace

std::u16string AboutVersionText() { return u"Version: " + Utf8ToWide(TOLVIK_VERSION); }
std::u16string AboutBuildText() { return u"BuildNo:" + Utf8ToWide(BuildDate()); }

DialogTemplate AboutDialogTemplate() {
  using K = DialogControlKind;
  DialogTemplate t;
  t.number = kAboutDialogTemplate;
  t.width = 136;
  t.height = 159;
  t.fontFace = u"宋体";
  t.fontPoints = 9;
  t.controls = {
      {160, K::kIcon, u"", {6, 5, 21, 20}, 0},
      {kNoControlId, K::kLabel, kAboutProductLine, {32, 16, 100, 8}, 0},
      {kAboutVersion, K::kLabel, AboutVersionText(), {20, 36, 100, 8}, 0},
      {kNoControlId, K::kLabel, u"", {17, 55, 100, 8}, kDsHidden},
      {kAboutBuild, K::kLabel, AboutBuildText(), {15, 72, 110, 8}, 0},
  };
  return t;
}

}  // namespace tolvik
