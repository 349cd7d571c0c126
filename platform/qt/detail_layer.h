// Video at device pixels over a magnified window: the window shows its
// backing picture N times larger, and a picture drawn here (in device pixels,
// N times the window's coordinates) is shown over it instead, so video keeps
// its real detail. What was drawn here stays shown until anything else draws
// into the backing picture over the same place (a skin redraw), which hides
// it again. Pictures drawn side by side (a wall's tiles) are shown as one
// block, their bounds; a draw into the backing picture over any part of that
// block hides all of it, so whoever draws here draws every part again after
// such a draw.
//
// Threads: any thread may draw; Hide and Paint run under the same lock.
#pragma once

#include <functional>
#include <mutex>

#include "platform/image.h"
#include "platform/window_surface.h"

class QPainter;
class QRect;

namespace tolvik {

class DetailLayer final : public WindowSurface {
 public:
  // zoom: the window's magnification; drawn: told the window rectangle (in
  // window coordinates) that needs repainting after a draw here.
  DetailLayer(int windowWidth, int windowHeight, int zoom, std::function<void(const Rect&)> drawn);

  int Zoom() const { return zoom_; }
  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) override;
  // Fills are not detail: they only hide what was shown there.
  void FillRect(const Rect& rect, uint16_t colour) override;

  // Something else was drawn over `windowRect` (window coordinates).
  void Hide(const Rect& windowRect);
  // The shown part, in device pixels (empty when nothing is shown): the
  // bounds of what was drawn since it was last hidden.
  Rect Shown() const;
  // Paints the shown part that falls inside `target` (device pixels) with a
  // painter whose pixels are `pixelRatio` device pixels.
  void Paint(QPainter& painter, const QRect& target, int pixelRatio = 1) const;

 private:
  const int zoom_;
  std::function<void(const Rect&)> drawn_;
  mutable std::mutex mutex_;
  Rgb565Image image_;
  Rect shown_;
};

}  // namespace tolvik
