/*
 * Converts dialog-unit places to pixels with rounded integer scaling, and keeps the program's
 * templates in a map by number.
 */
#include "platform/dialog_template.h"

namespace tolvik {
namespace {
// MulDiv: value × numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
  // The product is widened so that large values cannot overflow int. For example, 5 units across
  // gives 30, then (30 + 2) / 4 = 8 for 7.5, and -5 gives (-30 - 2) / 4 = -8.
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}
}  // namespace

const DialogControlTemplate* DialogTemplate::Find(int id) const {
  for (const DialogControlTemplate& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

int DialogXToPixels(int units) { return MulDiv(units, kDialogBaseUnitX, 4); }
int DialogYToPixels(int units) { return MulDiv(units, kDialogBaseUnitY, 8); }

Rect DialogUnitsToPixels(const DialogRect& place) {
  Rect rect;
  rect.left = DialogXToPixels(place.x);
  rect.top = DialogYToPixels(place.y);
  // Size is mapped on its own, as the dialog manager does.
  rect.right = rect.left + DialogXToPixels(place.width);
  rect.bottom = rect.top + DialogYToPixels(place.height);
  return rect;
}

void DialogResources::Add(DialogTemplate dialogTemplate) {
  int number = dialogTemplate.number;
  // A template with a number that is already present replaces the earlier one.
  templates_[number] = std::move(dialogTemplate);
}

const DialogTemplate* DialogResources::Find(int number) const {
  auto found = templates_.find(number);
  return found == templates_.end() ? nullptr : &found->second;
}

}  // namespace tolvik
