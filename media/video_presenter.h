// The reusable picture side of the player view: a consumer of one stream's
// decoded frames that converts and scales each picture straight from the
// decoded YUV planes (only the source pixels the scaler touches are converted),
// and draws it into the 240 x 192 video area or, full screen, over the whole
// screen (turned a quarter turn on an upright screen), through the frame
// buffer when one fits, else through the window surface. It also fulfils
// snapshot requests on the next picture drawn in window mode.
//
// Use: the player view owns one VideoPresenter, gives it the surface it draws
// on and the screen metrics, calls OpenFrameBuffer once, and makes it the
// consumer of every stream pipeline it opens. It keeps the layout mode up to
// date (SetLayoutMode), tells it of every full-screen toggle (SetFullScreen:
// a setting of this presenter, read at each picture), and turns the snapshot
// control into RequestSnapshot. Everything else runs on the play thread of
// the pipeline that feeds it.
//
// Lifetime: destroy the presenter only after the pipeline that feeds it has
// stopped; the destructor waits for a frame in progress.
//
// A stream whose pictures stopped is shown honestly: MarkLastPicture draws the
// last picture again, dimmed, with a text over it (written by the mark
// painter the view gives), wherever pictures go now; the next picture draws
// over it. The last picture is kept as a reference to the decoder's buffers
// (no copy), or converted whole where it cannot be resampled from them.
//
// Threads: OnFrame runs on the play thread under the frame lock; SetSurface
// and MarkLastPicture take the same lock; SetLayoutMode, RequestSnapshot,
// SetFullScreen and the picture size may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/decoded_source.h"
#include "media/display_surface.h"
#include "media/presentation_geometry.h"
#include "media/picture_consumer.h"
#include "media/rgb565_scaler.h"
#include "media/video_decoder.h"
#include "platform/image.h"
#include "platform/screen_metrics.h"
#include "platform/video_area_surface.h"
#include "platform/window_surface.h"
#include "shell/lock.h"

namespace tolvik {

class VideoPresenter : public PictureConsumer {
 public:
  // Stores a packed RGB565 picture; the default writes photo/<time>.jpg.
  using SnapshotWriter = std::function<void(const uint16_t* picture, int width, int height)>;
  // Writes a mark's text onto a dimmed picture of width x height packed pixels.
  using MarkPainter = std::function<void(uint16_t* pixels, int width, int height,
                                         const std::u16string& text)>;

  // surface: where pictures are drawn (may be null until SetSurface). screen:
  // asked for the screen size at construction and on every full-screen frame.
  VideoPresenter(WindowSurface* surface, ScreenMetrics& screen);
  ~VideoPresenter() override;
  VideoPresenter(const VideoPresenter&) = delete;
  VideoPresenter& operator=(const VideoPresenter&) = delete;

  // Looks for the frame buffer (once, after construction). window: the main
  // window. 1 when a usable frame buffer was found.
  int OpenFrameBuffer(MessageTarget* window,
                      const std::string& devicePath = FrameBufferDevicePath());

  // The surface for windowed pictures, and the one for full-screen pictures
  // (null: the same surface, which then must cover the whole screen).
  void SetSurface(WindowSurface* windowed, WindowSurface* fullScreen = nullptr);
  // A window magnified zoom times: windowed pictures are also built at zoom
  // times the video area's size and drawn there in device pixels (at zoom
  // times the video area's place). Null or zoom 1: none.
  void SetDetailSurface(WindowSurface* detail, int zoom);
  // The desktop layout's video area: windowed pictures are built at its size
  // (which may change between pictures) with their aspect ratio kept, centred
  // between black bands, instead of the 240 x 192 video area. Null: none.
  void SetAreaSurface(VideoAreaSurface* area);
  // Where the last picture was drawn, in window coordinates (play thread,
  // or under the frame lock).
  Rect LastDrawnRect() const { return lastDrawn_; }
  // 0 draws nothing (frames are still decoded); 3 puts the video area at y 56,
  // anything else at y 17.
  void SetLayoutMode(int mode) { layoutMode_.store(mode); }
  int LayoutMode() const { return layoutMode_.load(); }
  // Pictures from the next one on fill the screen (true) or the window; also
  // passed on to the frame buffer. 0 while the picture size is unknown, else 1.
  int SetFullScreen(bool fullScreen) {
    if (fullScreen) bandsStale_.store(true);
    fullScreen_.store(fullScreen);
    return display_.SetFullScreen(fullScreen);
  }
  bool FullScreen() const { return fullScreen_.load(); }
  // The screen is a desktop monitor that the full-screen window really covers:
  // a landscape one shows the picture unturned with its aspect kept, centred
  // between black bands (handheld screen sizes keep their rules).
  void SetDesktopScreen(bool desktop) { desktopScreen_.store(desktop); }
  // The next picture drawn in window mode is stored as a snapshot.
  void RequestSnapshot() { snapshotRequested_.store(true); }
  bool SnapshotRequested() const { return snapshotRequested_.load(); }
  void SetSnapshotWriter(SnapshotWriter writer);
  void SetMarkPainter(MarkPainter painter);
  // Draws the last picture again as a new picture would be drawn now
  // (windowed, in the desktop area or full screen), dimmed, with `text`
  // written over it by the mark painter. No observer is told of it. False
  // when there is no picture to mark (none since ResetPictureSize) or
  // drawing is off (layout mode 0). The window thread (the painter writes
  // text with the window's fonts); waits at most for a picture being drawn.
  bool MarkLastPicture(const std::u16string& text);
  // While not empty, every new picture is drawn with `label` written on it
  // by the label painter (not dimmed): pictures that are no live ones, such
  // as a replay's. Under the frame lock, so from the feeding thread between
  // pictures or from any other.
  void SetPictureLabel(std::u16string label);
  void SetLabelPainter(MarkPainter painter);

  // PictureConsumer.
  void OnFrame(const DecodedFrame& frame) override;
  void OnPictureGeometry(int width, int height) override;

  // The picture size last reported by the stream (0 x 0 after ResetPictureSize).
  int PictureWidth() const { return pictureWidth_.load(); }
  int PictureHeight() const { return pictureHeight_.load(); }
  // Forgets the picture size and the last picture (a new stream follows).
  void ResetPictureSize();

  DisplaySurface& Display() { return display_; }
  Lock& FrameLock() { return frameLock_; }

 protected:
  // Draw the picture just decoded (called from OnFrame only, for a unit that
  // gave one).
  virtual void DrawWindowed();
  virtual void DrawFullScreen();
  // The windowed picture in the desktop video area.
  void DrawArea();

 private:
  // Shows the new picture unturned at the full-screen place as its decoded
  // source, made into pixels only as the surface reads it; false where the
  // surface or the picture does not allow it.
  bool DrawFullScreenSource(WindowSurface& surface);
  // Builds dstWidth x dstHeight from the new picture into out.
  void PaintFullScreenBands(WindowSurface& surface, const ScreenSize& screen);
  void BuildPicture(ScalePlan& plan, int dstWidth, int dstHeight, bool rotate, uint16_t* out,
                    int outStride = 0);
  // BuildPicture while marking: the last picture, dimmed, with the mark's text.
  void BuildMarkedPicture(int dstWidth, int dstHeight, bool rotate, uint16_t* out, int outStride);
  // The size of the picture being drawn (the new one, or the last while marking).
  int SourceWidth() const;
  int SourceHeight() const;
  // Keeps the new picture as the last one (once per picture drawn).
  void KeepLastPicture();
  void WriteRequestedSnapshot();
  // Converts the whole new picture into picture_ (once per picture).
  bool ConvertWholePicture();

  Lock frameLock_;
  ScreenMetrics& screen_;
  CVideoDecoder* decoder_ = nullptr;  // the frame's, during OnFrame
  DisplaySurface display_;
  WindowSurface* windowSurface_ = nullptr;
  WindowSurface* fullScreenSurface_ = nullptr;
  std::atomic<int> layoutMode_{1};
  std::atomic<bool> fullScreen_{false};
  std::atomic<bool> snapshotRequested_{false};
  std::atomic<bool> desktopScreen_{false};
  std::atomic<bool> bandsStale_{true};  // the screen around the picture needs painting black
  std::atomic<int> pictureWidth_{0};
  std::atomic<int> pictureHeight_{0};
  SnapshotWriter snapshotWriter_;

  bool pictureConverted_ = false;
  Rgb565Image picture_;  // the whole picture, converted on demand
  // The last picture drawn: a reference to its decoded planes, or (where it
  // cannot be resampled from them) converted whole into picture_.
  DecodedPictureSource lastPicture_;
  bool lastIsDecoded_ = false;
  bool hasLast_ = false;
  // While MarkLastPicture draws: the text, the painter, and its pixels.
  bool marking_ = false;
  bool labelling_ = false;  // marking a new picture with pictureLabel_
  std::u16string markText_;
  MarkPainter markPainter_;
  std::u16string pictureLabel_;
  MarkPainter labelPainter_;
  ScalePlan markPlan_;
  std::vector<uint16_t> markPixels_;
  ScalePlan windowPlan_;
  std::vector<uint16_t> windowPicture_;
  WindowSurface* detailSurface_ = nullptr;
  int detailZoom_ = 1;
  ScalePlan detailPlan_;
  std::vector<uint16_t> detailPicture_;
  VideoAreaSurface* areaSurface_ = nullptr;
  ScalePlan areaPlan_;
  std::vector<uint16_t> areaPicture_;
  Rect areaSize_;  // the area's size when its bands were last painted
  PictureRect areaFit_;
  Rect lastDrawn_;
  ScalePlan fullPlan_;
  // The full-screen picture handed over as its source, and the surface it
  // was handed to (a surface reads it under its own lock, so another gets
  // another source).
  std::shared_ptr<DecodedPictureSource> fullSource_;
  WindowSurface* fullSourceSurface_ = nullptr;
  std::vector<uint16_t> builtPicture_;
  std::vector<uint16_t> drawnPicture_;
  int builtWidth_ = 0;
  int builtHeight_ = 0;
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
  int drawnLeft_ = 0;
  int drawnTop_ = 0;
};

}  // namespace tolvik
