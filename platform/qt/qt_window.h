// The windowing interface on Qt 6 Widgets. The client area is a fixed-size
// widget showing the window's backing picture at an integer zoom; child
// controls are real widgets placed over it. Drawing from any thread goes into
// the backing picture under its lock and schedules a repaint with a posted
// event, so no drawing thread ever waits for the user-interface thread.
// QtWindow's parts: qt_window.cpp (life, place, repaints, text),
// qt_window_messages.cpp (posting, sending, dispatch, timers, message boxes),
// qt_window_controls.cpp (child controls), qt_desktop_layout.cpp (the desktop
// layout's bars, overlay and pen mapping); its client widget is
// qt_client_widget.h.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/detail_layer.h"
#include "platform/qt/text_coverage.h"
#include "platform/qt/video_area.h"
#include "platform/window.h"
#include "platform/window_backing.h"
#include "platform/window_messages.h"

class QPainter;
class QRect;
class QRegion;
class QWidget;
class QTimer;

namespace tolvik {

class QtClientWidget;

// A button shown over the desktop layout's video while the pointer is there,
// at a cell of a grid anchored to the video's bottom-right corner (column 0
// is the rightmost, row 0 the lowest).
struct QtOverlayButton {
  int id = 0;
  int column = 0;
  int row = 0;
};

// The desktop layout: a resizable window with a tool bar on top, a status bar
// at the bottom and the video area between them. Controls are placed in the
// bars by id (their rectangles are ignored); controls in no list stay hidden.
// Pen positions over the video are handed on in the coordinates of
// `skinVideo`, the skinned window's video area that the desktop video area
// stands for, so the same handler serves both layouts.
struct QtDesktopArrangement {
  bool enabled = false;
  std::vector<int> toolBar;    // left to right; 0 stands for a stretch
  std::vector<int> statusBar;  // left to right; 0 stands for a stretch
  std::vector<QtOverlayButton> overlay;
  Rect skinVideo{0, 56, 240, 248};
  Rect geometry;  // the window's first client area on the screen; empty: centred
};

struct QtWindowOptions {
  int zoom = 1;
  Rect screen{0, 0, 240, 320};  // what the full-screen rules see
  Rect workArea{0, 0, 240, 320};
  bool headless = false;       // message boxes never wait for a person
  bool placeOnScreen = false;  // framebuffer: the window rectangle is the real place
  // `screen` is the real monitor in device pixels: a window moved onto all of
  // it goes full screen there, unmagnified, and comes back magnified.
  bool realScreen = false;
  // Device pixels per Qt (logical) pixel on a high-density screen: the window
  // is magnified by it like a zoom, and the video and full screen are built
  // in device pixels. 1 where the ratio is not a whole number.
  int pixelRatio = 1;
  QtDesktopArrangement desktop;
};

class QtWindow final : public Window {
 public:
  QtWindow(const std::u16string& caption, const Rect& rect, WindowHandler* handler,
           const QtWindowOptions& options);
  ~QtWindow() override;

  // MessageTarget
  bool PostMessage(uint32_t message, WParam wParam, LParam lParam) override;
  LParam SendMessage(uint32_t message, WParam wParam, LParam lParam) override;

  // Window
  Rect ScreenRect() const override { return options_.screen; }
  Rect WorkArea() const override { return options_.workArea; }
  void SetCaption(const std::u16string& caption) override;
  std::u16string Caption() const override;
  void MoveWindow(const Rect& rect) override;
  Rect WindowRect() const override;
  void Show(bool visible) override;
  bool IsVisible() const override;
  void BringToForeground() override;
  bool IsForeground() const override;
  void SetFont(const Font& font) override;
  void SetWaitCursor(bool wait) override;
  void Invalidate(const Rect* rect, bool erase) override;
  bool CreateControl(int id, ControlKind kind, const std::u16string& text, const Rect& rect,
                     TextAlign align) override;
  bool HasControl(int id) const override;
  void SetControlText(int id, const std::u16string& text) override;
  std::u16string ControlText(int id) const override;
  void ShowControl(int id, bool visible) override;
  bool IsControlVisible(int id) const override;
  void SetControlFont(int id, const Font& font) override;
  void EnableControl(int id, bool enabled) override;
  bool IsControlEnabled(int id) const override;
  void SetControlTip(int id, const std::u16string& tip) override;
  int AddListItem(int id, const std::u16string& text) override;
  void SetListItemText(int id, int index, const std::u16string& text) override;
  int ListItemCount(int id) const override;
  int ListSelection(int id) const override;
  void SetListSelection(int id, int index) override;
  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() const override;
  int MessageBox(const std::u16string& text, const std::u16string& caption,
                 uint32_t style) override;
  void QueueMessageBoxAnswer(int answer) override;
  void DrawText(const Rect& rect, const std::u16string& text, Colour colour, TextAlign align,
                const Font& font) override;
  void DrawTextOnPixels(uint16_t* pixels, int stride, const Rect& rect, const std::u16string& text,
                        Colour colour, TextAlign align, const Font& font, int scale) override;
  int TextWidth(const std::u16string& text, const Font& font) const override;
  WindowSurface& Surface() override { return surface_; }
  bool SaveScreenshot(const std::string& pngPath) override;
  void SimulateClick(int id) override;
  void SimulateListPick(int id, int index) override;
  void PostQuit(int exitCode) override;
  void Destroy() override;
  void DispatchSentMessages() override;
  bool IsWindowThread() const override;

  // Called by the client widget on the window thread.
  LParam Dispatch(uint32_t message, WParam wParam, LParam lParam);
  void DeliverPosted(uint32_t message, WParam wParam, LParam lParam);
  void PaintDue();
  // The magnification the backing picture is shown at now (1 while the
  // window covers the real screen).
  int Zoom() const { return zoom_; }
  // Device pixels per pixel of the backing picture now: zoom times the pixel
  // ratio, 1 while the window covers the real screen.
  int Magnification() const { return magnification_; }
  int PixelRatio() const { return options_.pixelRatio; }
  // Whether the window is full screen on the real monitor now.
  bool CoversRealScreen() const { return options_.realScreen && rect_ == options_.screen; }
  BackingSurface& Backing() { return surface_; }
  // Video at device pixels over the magnified window; null at zoom 1.
  DetailLayer* Detail() { return detail_.get(); }
  // The desktop layout's video area; null in the skinned window.
  VideoArea* DesktopVideo() { return videoArea_.get(); }
  bool IsDesktop() const { return options_.desktop.enabled; }
  // The desktop layout's video rectangle in window coordinates (empty in full screen).
  Rect DesktopVideoRect() const { return videoRect_; }
  // A pen message at window coordinates (x, y), as the layout shown hands it
  // on: the desktop layout turns positions over the video into the skinned
  // window's and presses the control under any other; scripted: the position
  // came from a script rather than the pointer.
  void DispatchPen(uint32_t message, WParam wParam, int x, int y, bool scripted);
  // Told of every message box shown or answered: caption, text, answer.
  // Told of every message whose handler kept the window's thread longer than
  // `thresholdMs` (message boxes and dialogs excluded): message, wParam, ms.
  void SetSlowHandlerObserver(std::function<void(uint32_t, WParam, int)> observer,
                              int thresholdMs = 50) {
    slowObserver_ = std::move(observer);
    slowThresholdMs_ = thresholdMs;
  }
  // Told of every repaint of the client area: the rectangle repainted, in
  // the widget's own (device-independent) pixels.
  void SetPaintObserver(std::function<void(const Rect&)> observer) {
    paintObserver_ = std::move(observer);
  }
  void SetMessageBoxObserver(
      std::function<void(const std::u16string&, const std::u16string&, int)> observer) {
    boxObserver_ = std::move(observer);
  }

 private:
  struct ControlSlot {
    ControlKind kind;
    QWidget* widget;
    Rect rect;
    Font font;
    bool visible = true;
  };
  // Controls (qt_window_controls.cpp).
  ControlSlot* Find(int id);
  const ControlSlot* Find(int id) const;
  void PlaceControl(ControlSlot& slot);
  // Repaints (qt_window.cpp).
  void OnSurfaceDrawn(const Rect& rect);
  void SchedulePaint();
  // Desktop layout (qt_desktop_layout.cpp).
  void BuildDesktop();
  void LayoutDesktop();
  void ArrangeBar(QWidget* bar, const std::vector<int>& ids);
  QWidget* DesktopParent(int id) const;
  bool IsOverlay(int id) const;
  void ShowOverlay(bool shown);
  void PlaceOverlay();
  void FitBars();
  bool DesktopToSkin(int x, int y, int& skinX, int& skinY) const;
  int ControlAt(int x, int y) const;
  void PaintDesktopVideo(QPainter& painter, const QRegion& region);
  // Tells the paint observer of a repaint of `rect` (widget pixels).
  void ReportPaint(const QRect& rect);

  WindowHandler* handler_;
  QtWindowOptions options_;
  int zoom_ = 1;
  int magnification_ = 1;
  std::thread::id thread_;
  QtClientWidget* widget_ = nullptr;
  QTimer* paintTimer_ = nullptr;
  std::map<int, ControlSlot> controls_;
  std::map<int, QTimer*> timers_;
  Rect rect_;
  Font font_;
  bool capture_ = false;
  bool destroyed_ = false;
  bool invalid_ = false;
  Rect invalidRect_;
  int64_t lastIdlePaintMs_ = 0;
  std::vector<int> answers_;
  std::function<void(const std::u16string&, const std::u16string&, int)> boxObserver_;
  std::function<void(uint32_t, WParam, int)> slowObserver_;
  std::function<void(const Rect&)> paintObserver_;
  int slowThresholdMs_ = 50;
  int dispatchDepth_ = 0;
  int64_t modalMs_ = 0;  // time spent in message boxes during the outer dispatch
  BackingSurface surface_;
  TextCoverageCache textCoverage_;
  std::vector<uint16_t> textBlock_;  // DrawText's working copy of the pixels under the text
  std::unique_ptr<DetailLayer> detail_;
  SentMessageQueue sent_;
  // Desktop layout (window thread, except fullNow_).
  std::unique_ptr<VideoArea> videoArea_;
  QWidget* toolBar_ = nullptr;
  QWidget* statusBar_ = nullptr;
  Rect videoRect_;
  std::atomic<bool> fullNow_{false};
  bool overlayShown_ = false;
  int scriptPressed_ = 0;  // the control a scripted pen-down went to

  friend class QtClientWidget;
  // Guards the widget's life against posts from other threads.
  std::mutex postMutex_;
  bool alive_ = true;
  bool updatePending_ = false;
  // Drawn areas not yet repainted, kept apart so that the video and the title strip do not
  // repaint every control between them; merged into one when there are too many.
  std::vector<Rect> dirty_;
};

// Creates the one QApplication-side window and runs Qt's event loop.
class QtWindowSystem final : public WindowSystem {
 public:
  explicit QtWindowSystem(const QtWindowOptions& options) : options_(options) {}
  Rect ScreenRect() const override { return options_.screen; }
  Rect WorkArea() const override { return options_.workArea; }
  std::unique_ptr<Window> CreateMainWindow(const std::u16string& caption, const Rect& rect,
                                           WindowHandler* handler) override;
  int RunMessageLoop() override;
  QtWindow* LastWindow() const { return last_; }

 private:
  QtWindowOptions options_;
  QtWindow* last_ = nullptr;
};

// The zoom that keeps a 240 x 320 window under 60% of a screen this tall (at least 1).
int DefaultZoom(int screenHeight);

}  // namespace tolvik
