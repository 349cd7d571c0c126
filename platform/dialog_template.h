// Dialog templates: a dialog's size and controls with their places in dialog
// units, mapped to pixels the way the handheld maps them for its 9-point
// dialog font, and the table of templates a program holds by number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/image.h"

namespace tolvik {

enum class DialogControlKind {
  kLabel,
  kEdit,
  kComboEdit,  // a combo box with an edit field (drop-down)
  kCheckBox,
  kRadioButton,
  kPushButton,
  kDefaultPushButton,
  kReportList,  // a list in report view
  kIcon,
};

// Control styles, combined with |.
enum : uint32_t {
  kDsPassword = 1u << 0,       // edit: characters hidden
  kDsDigitsOnly = 1u << 1,     // edit: only digits can be typed
  kDsHidden = 1u << 2,         // not visible at start
  kDsCentre = 1u << 3,         // label: centred text
  kDsSorted = 1u << 4,         // combo box: sorted list
  kDsVScroll = 1u << 5,        // combo box: vertical scroll bar
  kDsShowSelAlways = 1u << 6,  // list: selection shown without focus
  kDsGroup = 1u << 7,          // first radio button of a group
};

// The id of controls that have none.
constexpr int kNoControlId = -1;

// x, y, width, height in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const DialogRect&) const = default;
};

struct DialogControlTemplate {
  int id = kNoControlId;
  DialogControlKind kind = DialogControlKind::kLabel;
  std::u16string text;
  DialogRect place;
  uint32_t style = 0;
};

struct DialogTemplate {
  int number = 0;
  int width = 0;  // dialog units
  int height = 0;
  std::u16string fontFace;
  int fontPoints = 9;
  std::u16string caption;
  std::vector<DialogControlTemplate> controls;

  // The first control with the id, or null.
  const DialogControlTemplate* Find(int id) const;
};

// Dialog base units of the handheld's 9-point dialog font at 96 dots per inch:
// characters 6 pixels wide on average and 12 pixels high. A dialog unit is a
// quarter of the width and an eighth of the height, rounded like MulDiv.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 12;
int DialogXToPixels(int units);
int DialogYToPixels(int units);
Rect DialogUnitsToPixels(const DialogRect& place);

// The templates of a program, by number (the handheld's resource module).
class DialogResources {
 public:
  void Add(DialogTemplate dialogTemplate);
  // Null when there is no template with the number.
  const DialogTemplate* Find(int number) const;

 private:
  std::map<int, DialogTemplate> templates_;
};

}  // namespace tolvik
