// The desktop layout's video area in device pixels. Pictures drawn here are
// shown in the window's video rectangle until something is drawn into the
// part of the window's backing picture that the video area stands for (a
// wall's tiles), which hides them again until the next picture.
//
// Pictures are kept as drawn, in RGB565 at the area's size (made again only
// when the size changes); a repaint widens the repainted part straight into
// the window's 32-bit backing store, so each picture is widened once and the
// 32-bit pixels are written once.
//
// Threads: any thread may draw; Resize, Hide and Paint take the same lock.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/image.h"
#include "platform/video_area_surface.h"

class QPainter;
class QRect;
class QRegion;

namespace tolvik {

class VideoArea final : public VideoAreaSurface {
 public:
  // drawn: told the window rectangle to repaint after a draw here.
  explicit VideoArea(std::function<void(const Rect&)> drawn);

  int Width() const override;
  int Height() const override;
  void DrawPixels(int x, int y, int w, int h, const uint16_t* pixels, int stride) override;
  void FillRect(const Rect& rect, uint16_t colour) override;
  Rect ToWindow(const Rect& area) const override;
  // Takes the picture's buffer (no copy) and keeps it over the area's own
  // pixels until something else is drawn over it.
  void DrawPicture(int x, int y, int w, int h, std::vector<uint16_t>& picture) override;

  // The window's video rectangle (logical pixels) and the device pixel ratio;
  // a new size starts with the last pictures stretched to fit it (aspect
  // kept, centred, black around them), or black when there were none.
  void Resize(const Rect& windowRect, double pixelRatio);
  Rect WindowRect() const;
  void Hide();
  bool Shown() const;
  // Where the pictures drawn since the last resize, hide or blackening are,
  // in window coordinates (all of them together: the picture between its
  // bands, or a wall's tiles); the video rectangle when there are none.
  Rect PicturesRect() const;
  // Paints the parts of `region` (window coordinates) that lie in the video
  // rectangle, and only those.
  void Paint(QPainter& painter, const QRegion& region) const;

 private:
  Rect ToWindowLocked(const Rect& area) const;
  // Widens the part of the picture under `target` (window coordinates, in
  // the video rectangle) straight into the painter's raster; false when the
  // painter is not on a plain 32-bit raster at whole device pixels.
  bool WriteDirect(QPainter& painter, const QRect& target) const;
  // Copies the picture taken by DrawPicture into the area's pixels.
  void FlattenLocked();

  std::function<void(const Rect&)> drawn_;
  mutable std::mutex mutex_;
  Rgb565Image image_;  // the area's size in device pixels
  // The last picture taken whole, shown over image_ in layerRect_ (area
  // pixels; empty when there is none).
  std::vector<uint16_t> layer_;
  Rect layerRect_;
  Rect windowRect_;
  Rect pictures_;  // area pixels, the union of DrawPixels since the last reset
  double ratio_ = 1.0;
  bool shown_ = false;
};

}  // namespace tolvik
