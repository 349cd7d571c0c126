// Digital zoom of a tile's picture: which part of the picture is shown,
// as fractions of the picture (0..1 on both axes). Zooming keeps the point
// of the picture under the pointer where it is; panning moves the shown
// part; the shown part never leaves the picture. Pure geometry, no drawing.
#pragma once

namespace tolvik {

// A rectangle in fractions of the picture (or of the view).
struct ZoomRect {
  double x = 0;
  double y = 0;
  double width = 1;
  double height = 1;
  bool operator==(const ZoomRect&) const = default;
};

class ZoomView {
 public:
  static constexpr double kMaxScale = 8.0;

  // 1 (the whole picture) to kMaxScale.
  double Scale() const { return scale_; }
  bool Zoomed() const { return scale_ > 1.0; }
  // The part of the picture shown.
  ZoomRect Shown() const { return {left_, top_, 1.0 / scale_, 1.0 / scale_}; }

  // Multiplies the scale by `factor` (kept within 1 .. kMaxScale) around
  // the point (`x`, `y`) of the view, in fractions of the view: the picture's
  // point shown there stays there, unless that would show past the picture.
  void ZoomAt(double factor, double x, double y);
  // Moves the picture by (`dx`, `dy`) fractions of the view, as a drag does:
  // dragging to the right shows more of the picture's left.
  void PanBy(double dx, double dy);
  void Reset();

 private:
  void Clamp();

  double scale_ = 1.0;
  double left_ = 0;  // the shown part's top-left corner, in picture fractions
  double top_ = 0;
};

}  // namespace tolvik
