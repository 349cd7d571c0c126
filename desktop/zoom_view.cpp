/*
 * Implements ZoomView's zoom and pan: each operation changes scale_ or the top-left corner, and
 * Clamp then keeps the shown part inside the picture.
 */
#include "desktop/zoom_view.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

void ZoomView::ZoomAt(double factor, double x, double y) {
  // Zero, negative, NaN and infinite factors leave the view unchanged.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  x = std::clamp(x, 0.0, 1.0);
  y = std::clamp(y, 0.0, 1.0);
  const double next = std::clamp(scale_ * factor, 1.0, kMaxScale);
  // The picture's point under (x, y) before, kept under it after.
  const double pointX = left_ + x / scale_;
  const double pointY = top_ + y / scale_;
  scale_ = next;
  left_ = pointX - x / scale_;
  top_ = pointY - y / scale_;
  Clamp();
}

void ZoomView::PanBy(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  left_ -= dx / scale_;
  top_ -= dy / scale_;
  Clamp();
}

void ZoomView::Reset() { *this = ZoomView(); }

void ZoomView::Clamp() {
  const double span = 1.0 / scale_;
  left_ = std::clamp(left_, 0.0, 1.0 - span);
  top_ = std::clamp(top_, 0.0, 1.0 - span);
  if (scale_ == 1.0) left_ = top_ = 0;
}

}  // namespace tolvik
