/*
 * Presents each decoded picture. OnFrame, under the frame lock, picks windowed or full-screen
 * drawing, and both go through BuildPicture, which resamples the decoded YUV planes straight into
 * RGB565 or falls back to the whole picture converted once into picture_. Each drawn picture is
 * then kept as the last one, so MarkLastPicture and the picture label can draw it again with
 * marking_ set; SourceWidth, SourceHeight and BuildPicture then read the kept copy instead of
 * decoder_, which is set only while OnFrame runs. Full screen tries, in order, the frame buffer,
 * handing the decoded source to the surface, building in place in the surface, and a built and
 * possibly pixel-doubled buffer. Black bands are painted only when the geometry changes.
 */
#include "media/video_presenter.h"

#include <algorithm>

#include "media/fused_picture.h"
#include "media/snapshot.h"

namespace tolvik {
namespace {

// Half brightness, each RGB565 component halved.
uint16_t Dim(uint16_t pixel) { return static_cast<uint16_t>((pixel >> 1) & 0x7BEF); }

}  // namespace

// The default snapshot writer hands pictures to TakeSnapshot. windowPicture_ is sized once,
// because the windowed video area never changes size.
VideoPresenter::VideoPresenter(WindowSurface* surface, ScreenMetrics& screen)
    : screen_(screen),
      display_(screen),
      windowSurface_(surface),
      snapshotWriter_([](const uint16_t* picture, int width, int height) {
        TakeSnapshot(picture, width, height);
      }),
      windowPicture_(static_cast<size_t>(kVideoAreaWidth) * kVideoAreaHeight, 0) {}

VideoPresenter::~VideoPresenter() {
  // Let a frame that is being presented finish.
  ScopedLock guard(frameLock_);
}

int VideoPresenter::OpenFrameBuffer(MessageTarget* window, const std::string& devicePath) {
  return display_.Open(window, devicePath);
}

void VideoPresenter::SetSurface(WindowSurface* windowed, WindowSurface* fullScreen) {
  ScopedLock guard(frameLock_);
  windowSurface_ = windowed;
  fullScreenSurface_ = fullScreen;
}

void VideoPresenter::SetDetailSurface(WindowSurface* detail, int zoom) {
  ScopedLock guard(frameLock_);
  // A zoom below 1 is raised to 1, and a null detail surface forces zoom 1. Zoom 1 means no detail
  // surface. Zoom 2 gives a buffer of 480 x 384 pixels; with no detail surface the buffer is
  // emptied.
  detailZoom_ = detail ? std::max(1, zoom) : 1;
  detailSurface_ = detailZoom_ > 1 ? detail : nullptr;
  detailPicture_.assign(detailSurface_ ? static_cast<size_t>(kVideoAreaWidth) * detailZoom_ *
                                             kVideoAreaHeight * detailZoom_
                                       : 0,
                        0);
}

void VideoPresenter::SetAreaSurface(VideoAreaSurface* area) {
  ScopedLock guard(frameLock_);
  areaSurface_ = area;
  // An empty areaSize_ never equals a real area size, so the next DrawArea repaints the bands.
  areaSize_ = Rect{};
}

void VideoPresenter::SetSnapshotWriter(SnapshotWriter writer) {
  ScopedLock guard(frameLock_);
  snapshotWriter_ = std::move(writer);
}

void VideoPresenter::SetMarkPainter(MarkPainter painter) {
  ScopedLock guard(frameLock_);
  markPainter_ = std::move(painter);
}

void VideoPresenter::SetPictureLabel(std::u16string label) {
  ScopedLock guard(frameLock_);
  pictureLabel_ = std::move(label);
}

void VideoPresenter::SetLabelPainter(MarkPainter painter) {
  ScopedLock guard(frameLock_);
  labelPainter_ = std::move(painter);
}

void VideoPresenter::OnPictureGeometry(int width, int height) {
  pictureWidth_.store(width);
  pictureHeight_.store(height);
  display_.SetSourceSize(width, height);
  // The full-screen setting is passed on again now that a source size is known, because the
  // display refuses it while the size is unknown.
  display_.SetFullScreen(fullScreen_.load());
}

void VideoPresenter::ResetPictureSize() {
  pictureWidth_.store(0);
  pictureHeight_.store(0);
  ScopedLock guard(frameLock_);
  // With hasLast_ false, MarkLastPicture returns false until a new picture has been kept.
  hasLast_ = false;
  lastIsDecoded_ = false;
  lastPicture_.Clear();
}

void VideoPresenter::OnFrame(const DecodedFrame& frame) {
  ScopedLock guard(frameLock_);
  decoder_ = &frame.decoder;
  // Clearing pictureConverted_ lets ConvertWholePicture convert this frame's picture at most once,
  // however many draws ask for it.
  pictureConverted_ = false;
  // A unit that gives no picture (held back for reordering, parameter sets,
  // broken data) draws nothing: the last picture stays on screen.
  if (frame.decoder.HasPicture() && layoutMode_.load() != 0 && !pictureLabel_.empty()) {
    // A labelled picture is drawn from the kept copy, as a mark is.
    KeepLastPicture();
    if (hasLast_) {
      // The draws are called virtually, unlike in MarkLastPicture, because a labelled picture is a
      // new picture. labelling_ makes BuildMarkedPicture use the label painter and skip dimming.
      marking_ = labelling_ = true;
      markText_ = pictureLabel_;
      if (fullScreen_.load()) {
        DrawFullScreen();
      } else {
        DrawWindowed();
      }
      marking_ = labelling_ = false;
    }
  } else if (frame.decoder.HasPicture() && layoutMode_.load() != 0) {
    if (fullScreen_.load()) {
      DrawFullScreen();
    } else {
      DrawWindowed();
    }
    // Kept after drawing, so that a whole conversion already made while drawing is reused.
    KeepLastPicture();
  }
  // decoder_ points into the frame only for the length of this call.
  decoder_ = nullptr;
}

void VideoPresenter::KeepLastPicture() {
  const YuvPicture& picture = decoder_->Picture();
  // The decoder's planes are referenced only when they can be resampled and the take succeeds;
  // otherwise the converted picture_ serves, and if that conversion fails there is no last
  // picture.
  lastIsDecoded_ = CanResampleYuv(picture) &&
                   lastPicture_.Take(*decoder_, picture.width, picture.height);
  // Drawn from the whole converted picture (done already for such a picture).
  hasLast_ = lastIsDecoded_ || ConvertWholePicture();
}

bool VideoPresenter::MarkLastPicture(const std::u16string& text) {
  ScopedLock guard(frameLock_);
  if (!hasLast_ || layoutMode_.load() == 0) return false;
  marking_ = true;
  markText_ = text;
  // The base class's drawing: a mark is no new picture for those who count them.
  if (fullScreen_.load()) {
    VideoPresenter::DrawFullScreen();
  } else {
    VideoPresenter::DrawWindowed();
  }
  marking_ = false;
  return true;
}

int VideoPresenter::SourceWidth() const {
  // Outside marking, decoder_ must be set, which holds only during OnFrame.
  if (!marking_) return decoder_->Picture().width;
  return lastIsDecoded_ ? lastPicture_.Picture().width : picture_.Width();
}

int VideoPresenter::SourceHeight() const {
  if (!marking_) return decoder_->Picture().height;
  return lastIsDecoded_ ? lastPicture_.Picture().height : picture_.Height();
}

void VideoPresenter::BuildMarkedPicture(int dstWidth, int dstHeight, bool rotate, uint16_t* out,
                                        int outStride) {
  // Built upright, so that the text reads, and turned afterwards.
  const int width = rotate ? dstHeight : dstWidth;
  const int height = rotate ? dstWidth : dstHeight;
  if (width <= 0 || height <= 0) return;
  markPixels_.resize(static_cast<size_t>(width) * height);
  // The plan never rotates: rotation happens in the copy loop, after the text is painted.
  markPlan_.Prepare(SourceWidth(), SourceHeight(), width, height, false);
  if (lastIsDecoded_) {
    ResampleYuvToRgb565(markPlan_, lastPicture_.Picture(), markPixels_.data(), width);
  } else {
    ResampleRgb565(markPlan_, picture_.Data(), picture_.Width(), markPixels_.data(), width);
  }
  if (labelling_) {
    if (labelPainter_) labelPainter_(markPixels_.data(), width, height, markText_);
  } else {
    // Only a mark is dimmed; a label is painted on the undimmed picture.
    for (uint16_t& pixel : markPixels_) pixel = Dim(pixel);
    if (markPainter_) markPainter_(markPixels_.data(), width, height, markText_);
  }
  // An outStride of 0 means rows packed at dstWidth.
  const size_t stride = static_cast<size_t>(outStride > 0 ? outStride : dstWidth);
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = markPixels_.data() + static_cast<size_t>(y) * width;
    if (!rotate) {
      std::copy(row, row + width, out + y * stride);
    } else {
      // A quarter turn clockwise, as the scaler turns: row y becomes
      // column dstWidth - 1 - y.
      uint16_t* column = out + (dstWidth - 1 - y);
      for (int x = 0; x < width; ++x) column[x * stride] = row[x];
    }
  }
}

bool VideoPresenter::ConvertWholePicture() {
  // A failed conversion leaves the flag false, so a later call tries again.
  if (!pictureConverted_) pictureConverted_ = decoder_->ConvertPicture(picture_);
  return pictureConverted_;
}

void VideoPresenter::BuildPicture(ScalePlan& plan, int dstWidth, int dstHeight, bool rotate,
                                  uint16_t* out, int outStride) {
  // While marking, the caller's plan is unused and markPlan_ scales the kept picture instead.
  if (marking_) {
    BuildMarkedPicture(dstWidth, dstHeight, rotate, out, outStride);
    return;
  }
  const YuvPicture& source = decoder_->Picture();
  // Here rotation is left to the scaler through the plan. If neither resampling nor conversion
  // works, out is left as it was.
  plan.Prepare(source.width, source.height, dstWidth, dstHeight, rotate);
  if (CanResampleYuv(source)) {
    ResampleYuvToRgb565(plan, source, out, outStride);
  } else if (ConvertWholePicture()) {
    ResampleRgb565(plan, picture_.Data(), picture_.Width(), out, outStride);
  }
}

void VideoPresenter::DrawArea() {
  const int width = areaSurface_->Width(), height = areaSurface_->Height();
  const PictureRect fit = FitPicture(SourceWidth(), SourceHeight(), width, height);
  if (fit.width <= 0 || fit.height <= 0) return;
  const Rect size{0, 0, width, height};
  // The bands need repainting when the area is resized or the fitted picture moves or changes
  // size.
  const bool changed = !(size == areaSize_) || fit.left != areaFit_.left ||
                       fit.top != areaFit_.top || fit.width != areaFit_.width ||
                       fit.height != areaFit_.height;
  // The area may hand back a smaller buffer for the one it takes; once both
  // have the picture's size, nothing grows.
  const size_t pixels = static_cast<size_t>(fit.width) * fit.height;
  // The buffer only grows, so sizes that vary between pictures reuse it.
  if (areaPicture_.size() < pixels) areaPicture_.resize(pixels);
  if (changed) {
    // The bands are painted once.
    areaSize_ = size;
    areaFit_ = fit;
    const int right = fit.left + fit.width, bottom = fit.top + fit.height;
    // The bands are, in order, above, below, left of and right of the picture; empty ones are
    // skipped and the rest filled black (0).
    for (const Rect& band :
         {Rect{0, 0, width, fit.top}, Rect{0, bottom, width, height},
          Rect{0, fit.top, fit.left, bottom}, Rect{right, fit.top, width, bottom}}) {
      if (!band.IsEmpty()) areaSurface_->FillRect(band, 0);
    }
  }
  BuildPicture(areaPlan_, fit.width, fit.height, false, areaPicture_.data());
  areaSurface_->DrawPicture(fit.left, fit.top, fit.width, fit.height, areaPicture_);
  // lastDrawn_ is converted from area coordinates into window coordinates.
  lastDrawn_ =
      areaSurface_->ToWindow(Rect{fit.left, fit.top, fit.left + fit.width, fit.top + fit.height});
}

void VideoPresenter::DrawWindowed() {
  // The desktop area replaces both the fixed video area and the detail surface.
  if (areaSurface_) {
    DrawArea();
    WriteRequestedSnapshot();
    return;
  }
  lastDrawn_ =
      Rect{kVideoAreaLeft, VideoAreaTop(layoutMode_.load()), kVideoAreaLeft + kVideoAreaWidth,
           VideoAreaTop(layoutMode_.load()) + kVideoAreaHeight};
  BuildPicture(windowPlan_, kVideoAreaWidth, kVideoAreaHeight, false, windowPicture_.data());
  // The picture is built even without a window surface, so the detail surface and the snapshot
  // still get it.
  if (windowSurface_) {
    windowSurface_->DrawPixels(kVideoAreaLeft, VideoAreaTop(layoutMode_.load()), kVideoAreaWidth,
                               kVideoAreaHeight, windowPicture_.data(), kVideoAreaWidth);
  }
  if (detailSurface_) {
    // After the window's own picture, which hides the previous detail there.
    const int width = kVideoAreaWidth * detailZoom_, height = kVideoAreaHeight * detailZoom_;
    BuildPicture(detailPlan_, width, height, false, detailPicture_.data());
    // The place scales with the zoom as well: at zoom 2 a top of 17 becomes 34.
    detailSurface_->DrawPixels(kVideoAreaLeft * detailZoom_,
                               VideoAreaTop(layoutMode_.load()) * detailZoom_, width, height,
                               detailPicture_.data(), width);
  }
  WriteRequestedSnapshot();
}

void VideoPresenter::WriteRequestedSnapshot() {
  // A snapshot is taken from the whole decoded picture, not the scaled one;
  // a request waits for a windowed picture (a mark is none).
  if (!marking_ && snapshotRequested_.load() && ConvertWholePicture()) {
    snapshotRequested_.store(false);
    if (snapshotWriter_) snapshotWriter_(picture_.Data(), picture_.Width(), picture_.Height());
  }
}

void VideoPresenter::DrawFullScreen() {
  const ScreenSize screen = screen_.GetScreenSize();
  if (screen.width <= 0 || screen.height <= 0) return;
  const FullScreenLayout layout = ChooseFullScreenLayout(
      screen.width, screen.height, SourceWidth(), SourceHeight(), desktopScreen_.load());
  // Any change in layout reallocates the buffers and marks the bands for repainting.
  const bool sizeChanged = layout.builtWidth != builtWidth_ || layout.builtHeight != builtHeight_ ||
                           layout.drawnWidth != drawnWidth_ || layout.drawnHeight != drawnHeight_ ||
                           layout.left != drawnLeft_ || layout.top != drawnTop_;
  if (sizeChanged) {
    drawnLeft_ = layout.left;
    drawnTop_ = layout.top;
    bandsStale_.store(true);
    builtWidth_ = layout.builtWidth;
    builtHeight_ = layout.builtHeight;
    drawnWidth_ = layout.drawnWidth;
    drawnHeight_ = layout.drawnHeight;
    builtPicture_.assign(static_cast<size_t>(builtWidth_) * builtHeight_, 0);
    // Doubling is needed when the built size differs from the drawn size: on a 480 x 640 screen,
    // 240 x 320 is built and drawn at 480 x 640.
    const bool doubled = builtWidth_ != drawnWidth_ || builtHeight_ != drawnHeight_;
    drawnPicture_.assign(doubled ? static_cast<size_t>(drawnWidth_) * drawnHeight_ : 0, 0);
  }
  const bool doubled = !drawnPicture_.empty();
  lastDrawn_ = Rect{drawnLeft_, drawnTop_, drawnLeft_ + drawnWidth_, drawnTop_ + drawnHeight_};
  // The frame buffer is used only when the layout allows it and its size matches the drawn picture
  // exactly.
  const bool frameBuffer = layout.tryFrameBuffer && display_.ScreenWidth() == drawnWidth_ &&
                           display_.ScreenHeight() == drawnHeight_;
  WindowSurface* surface = fullScreenSurface_ ? fullScreenSurface_ : windowSurface_;
  if (!doubled && !frameBuffer && surface) {
    PaintFullScreenBands(*surface, screen);
    // Handed over as decoded, for the repaint to convert a band at a time
    // straight into the screen's pixels.
    if (!layout.rotate && !marking_ && DrawFullScreenSource(*surface)) return;
    // Built straight into the window's picture: no copy of the whole
    // screen's pixels.
    struct Job {
      VideoPresenter* presenter;
      bool rotate;
    } job{this, layout.rotate};
    // The callback takes no captures; the Job context carries the presenter and the rotation, and
    // the picture is built at the stride the surface gives.
    const auto build = [](void* context, uint16_t* pixels, int stride) {
      const Job& j = *static_cast<const Job*>(context);
      VideoPresenter& p = *j.presenter;
      p.BuildPicture(p.fullPlan_, p.builtWidth_, p.builtHeight_, j.rotate, pixels, stride);
    };
    if (surface->DrawInPlace(drawnLeft_, drawnTop_, drawnWidth_, drawnHeight_, build, &job)) return;
  }
  // This fallback is reached when doubling is needed, when the frame buffer is to be used, when
  // there is no surface, or when the surface declined both handovers.
  BuildPicture(fullPlan_, builtWidth_, builtHeight_, layout.rotate, builtPicture_.data());
  if (doubled) {
    // The half-size picture fills the screen with every pixel doubled.
    for (int y = 0; y < drawnHeight_; ++y) {
      // Halving y and x repeats each built pixel into a 2 x 2 block.
      const uint16_t* in = builtPicture_.data() + static_cast<size_t>(y / 2) * builtWidth_;
      uint16_t* out = drawnPicture_.data() + static_cast<size_t>(y) * drawnWidth_;
      for (int x = 0; x < drawnWidth_; ++x) out[x] = in[x / 2];
    }
  }
  const uint16_t* drawn = doubled ? drawnPicture_.data() : builtPicture_.data();
  // If the frame-buffer draw fails, the picture goes to the surface instead.
  if (frameBuffer && display_.Draw(drawn)) return;
  if (!surface) return;
  // Bands are painted here too for the fallback path; the stale flag keeps this to once per
  // change.
  PaintFullScreenBands(*surface, screen);
  surface->DrawPixels(drawnLeft_, drawnTop_, drawnWidth_, drawnHeight_, drawn, drawnWidth_);
}

bool VideoPresenter::DrawFullScreenSource(WindowSurface& surface) {
  if (!DecodedPictureSource::CanTake(*decoder_)) return false;
  // Each surface gets its own source object, because a surface reads its source under its own
  // lock.
  if (!fullSource_ || fullSourceSurface_ != &surface) {
    fullSource_ = std::make_shared<DecodedPictureSource>();
    fullSourceSurface_ = &surface;
  }
  struct Job {
    DecodedPictureSource* source;
    const CVideoDecoder* decoder;
    int width;
    int height;
  } job{fullSource_.get(), decoder_, drawnWidth_, drawnHeight_};
  const std::shared_ptr<PictureSource> source = fullSource_;
  return surface.DrawSource(
      drawnLeft_, drawnTop_, drawnWidth_, drawnHeight_, source,
      [](void* context) {
        const Job& j = *static_cast<const Job*>(context);
        // The take copies the decoder reference at the drawn size into the source when the surface
        // calls back.
        j.source->Take(*j.decoder, j.width, j.height);
      },
      &job);
}

void VideoPresenter::PaintFullScreenBands(WindowSurface& surface, const ScreenSize& screen) {
  // A picture smaller than the screen leaves bands, painted black once per
  // change of geometry or entry into full screen, not per picture.
  const bool bands = drawnWidth_ != screen.width || drawnHeight_ != screen.height;
  // exchange clears the flag, so only the first call after a change paints the bands. When the
  // picture covers the whole screen, the flag stays set for a later geometry that has bands.
  if (bands && bandsStale_.exchange(false)) {
    const int right = drawnLeft_ + drawnWidth_, bottom = drawnTop_ + drawnHeight_;
    for (const Rect& band :
         {Rect{0, 0, screen.width, drawnTop_}, Rect{0, bottom, screen.width, screen.height},
          Rect{0, drawnTop_, drawnLeft_, bottom}, Rect{right, drawnTop_, screen.width, bottom}}) {
      if (!band.IsEmpty()) surface.FillRect(band, 0);
    }
  }
}

}  // namespace tolvik
