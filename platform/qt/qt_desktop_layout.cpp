// The desktop layout of a window: a resizable window with a tool bar on top,
// a status bar at the bottom, the video area between them and round buttons
// over the video while the pointer is there. Pen positions over the video
// become the skinned window's; scripted taps elsewhere press the control there.
#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

#include "platform/qt/qt_client_widget.h"
#include "platform/qt/qt_window.h"

namespace tolvik {
namespace {

// The bars' sizes and looks, and the overlay's grid.
constexpr int kToolBarHeight = 44;
constexpr int kStatusBarHeight = 26;
constexpr int kOverlayCell = 36;
const char kToolBarStyle[] = "background: #1d232c; border-bottom: 1px solid #0e1116;";
const char kStatusBarStyle[] = "background: #1d232c; border-top: 1px solid #0e1116;";

// A bar of the desktop layout, painted opaque by its style sheet: a text
// changing in it (the play time, every second) repaints the bar only, not the
// window's video under it.
class QtBar : public QWidget {
 public:
  explicit QtBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
};

}  // namespace

void QtWindow::BuildDesktop() {
  const QtDesktopArrangement& desktop = options_.desktop;
  widget_->setMinimumSize(480, 320);
  widget_->setMouseTracking(true);
  // The controls' hints show under the pointer whether or not the window has
  // the keyboard (a desktop without a window manager never activates it).
  widget_->setAttribute(Qt::WA_AlwaysShowToolTips);
  toolBar_ = new QtBar(widget_);
  toolBar_->setObjectName("toolbar");
  toolBar_->setAttribute(Qt::WA_StyledBackground);
  toolBar_->setStyleSheet(QString("QWidget#toolbar { %1 }").arg(kToolBarStyle));
  auto* tools = new QHBoxLayout(toolBar_);
  tools->setContentsMargins(8, 6, 8, 6);
  tools->setSpacing(6);
  statusBar_ = new QtBar(widget_);
  statusBar_->setObjectName("statusbar");
  statusBar_->setAttribute(Qt::WA_StyledBackground);
  statusBar_->setStyleSheet(QString("QWidget#statusbar { %1 }").arg(kStatusBarStyle));
  auto* status = new QHBoxLayout(statusBar_);
  status->setContentsMargins(10, 2, 10, 2);
  status->setSpacing(18);
  videoArea_ = std::make_unique<VideoArea>([this](const Rect& drawn) { OnSurfaceDrawn(drawn); });
  Rect place = desktop.geometry;
  if (place.IsEmpty()) {
    // Two thirds of the screen (at least 960 x 600 where it fits), centred,
    // in Qt's pixels (the screen is measured in device pixels).
    const int ratio = options_.pixelRatio;
    const Rect screen{options_.screen.left / ratio, options_.screen.top / ratio,
                      options_.screen.right / ratio, options_.screen.bottom / ratio};
    const int width = std::min(screen.Width(), std::max(960, screen.Width() * 2 / 3));
    const int height = std::min(screen.Height(), std::max(600, screen.Height() * 2 / 3));
    place = Rect{screen.left + (screen.Width() - width) / 2,
                 screen.top + (screen.Height() - height) / 2,
                 screen.left + (screen.Width() + width) / 2,
                 screen.top + (screen.Height() + height) / 2};
  }
  widget_->setGeometry(place.left, place.top, std::max(480, place.Width()),
                       std::max(320, place.Height()));
  LayoutDesktop();
}

QWidget* QtWindow::DesktopParent(int id) const {
  if (!IsDesktop()) return widget_;
  const QtDesktopArrangement& desktop = options_.desktop;
  if (std::count(desktop.toolBar.begin(), desktop.toolBar.end(), id)) return toolBar_;
  if (std::count(desktop.statusBar.begin(), desktop.statusBar.end(), id)) return statusBar_;
  return widget_;
}

bool QtWindow::IsOverlay(int id) const {
  for (const QtOverlayButton& button : options_.desktop.overlay) {
    if (button.id == id) return true;
  }
  return false;
}

void QtWindow::ArrangeBar(QWidget* bar, const std::vector<int>& ids) {
  auto* layout = static_cast<QHBoxLayout*>(bar->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (int id : ids) {
    if (id == 0) {
      layout->addStretch(1);
    } else if (const ControlSlot* slot = Find(id)) {
      layout->addWidget(slot->widget);
    }
  }
}

void QtWindow::LayoutDesktop() {
  if (!IsDesktop()) return;
  const int width = widget_->width(), height = widget_->height();
  if (fullNow_.load()) {
    toolBar_->hide();
    statusBar_->hide();
    ShowOverlay(false);
    videoRect_ = Rect{};
    return;
  }
  FitBars();
  toolBar_->setGeometry(0, 0, width, kToolBarHeight);
  statusBar_->setGeometry(0, height - kStatusBarHeight, width, kStatusBarHeight);
  toolBar_->show();
  statusBar_->show();
  const Rect video{0, kToolBarHeight, width, std::max(kToolBarHeight + 1, height - kStatusBarHeight)};
  if (!(video == videoRect_)) {
    videoRect_ = video;
    videoArea_->Resize(video, widget_->devicePixelRatioF());
    // The handler hears of it after the resize is over (what it draws next
    // can follow the new size).
    PostMessage(kWmSize, kSizeRestored, MakePointLParam(video.Width(), video.Height()));
  }
  PlaceOverlay();
  widget_->update();
}

void QtWindow::FitBars() {
  // The window is never narrower than its bars' controls at their texts'
  // widths (the texts change with the language), so that none is cut or
  // drawn over its neighbour.
  const int need = std::max({480, toolBar_->layout()->minimumSize().width(),
                             statusBar_->layout()->minimumSize().width()});
  if (widget_->minimumWidth() != need) widget_->setMinimumWidth(need);
}

void QtWindow::PlaceOverlay() {
  // Anchored to the picture's bottom-right corner rather than the video
  // area's, so that the buttons stay over the picture and not in its bands.
  const Rect video = videoRect_;
  Rect anchor = videoArea_->Shown() ? videoArea_->PicturesRect() : video;
  anchor = Rect{std::max(anchor.left, video.left), std::max(anchor.top, video.top),
                std::min(anchor.right, video.right), std::min(anchor.bottom, video.bottom)};
  if (anchor.IsEmpty()) anchor = video;
  for (const QtOverlayButton& button : options_.desktop.overlay) {
    if (ControlSlot* slot = Find(button.id)) {
      slot->widget->setGeometry(anchor.right - 12 - (button.column + 1) * kOverlayCell,
                                anchor.bottom - 12 - (button.row + 1) * kOverlayCell,
                                kOverlayCell - 4, kOverlayCell - 4);
      slot->widget->raise();
    }
  }
}

void QtWindow::ShowOverlay(bool shown) {
  if (overlayShown_ == shown) return;
  overlayShown_ = shown;
  if (shown) PlaceOverlay();
  for (const QtOverlayButton& button : options_.desktop.overlay) {
    if (ControlSlot* slot = Find(button.id)) slot->widget->setVisible(shown && slot->visible);
  }
}

bool QtWindow::DesktopToSkin(int x, int y, int& skinX, int& skinY) const {
  const Rect& video = videoRect_;
  if (video.IsEmpty() || x < video.left || x >= video.right || y < video.top || y >= video.bottom) {
    return false;
  }
  const Rect& skin = options_.desktop.skinVideo;
  if (videoArea_->Shown()) {
    // The picture fills the video rectangle: scale.
    skinX = skin.left + (x - video.left) * skin.Width() / video.Width();
    skinY = skin.top + (y - video.top) * skin.Height() / video.Height();
  } else {
    // The skinned video area is shown centred, magnified by a whole number.
    const int scale = std::max(1, std::min(video.Width() / skin.Width(), video.Height() / skin.Height()));
    const int left = video.left + (video.Width() - skin.Width() * scale) / 2;
    const int top = video.top + (video.Height() - skin.Height() * scale) / 2;
    skinX = std::clamp(skin.left + (x - left) / scale, skin.left, skin.right - 1);
    skinY = std::clamp(skin.top + (y - top) / scale, skin.top, skin.bottom - 1);
  }
  return true;
}

int QtWindow::ControlAt(int x, int y) const {
  for (const auto& [id, slot] : controls_) {
    if (!slot.widget->isVisible()) continue;
    const QPoint corner = slot.widget->mapTo(widget_, QPoint(0, 0));
    if (QRect(corner, slot.widget->size()).contains(x, y)) return id;
  }
  return 0;
}

void QtWindow::DispatchPen(uint32_t message, WParam wParam, int x, int y, bool scripted) {
  if (!IsDesktop() || fullNow_.load()) {
    Dispatch(message, wParam, MakePointLParam(x, y));
    return;
  }
  int skinX = 0, skinY = 0;
  const bool overVideo = DesktopToSkin(x, y, skinX, skinY);
  if (message == kWmMouseMove) {
    ShowOverlay(overVideo);
    if (overVideo) Dispatch(message, wParam, MakePointLParam(skinX, skinY));
    return;
  }
  if (scripted) {
    // A scripted tap on a control presses it as the pointer would.
    const int control = ControlAt(x, y);
    if (message == kWmLButtonDown && control) {
      scriptPressed_ = control;
      if (IsOverlay(control)) {
        Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(control), kBnPushed), 0);
      }
      return;
    }
    if (message == kWmLButtonUp && scriptPressed_) {
      const int pressed = scriptPressed_;
      scriptPressed_ = 0;
      if (IsOverlay(pressed)) {
        Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(pressed), kBnUnpushed), 0);
      } else if (pressed == control) {
        SimulateClick(pressed);
      }
      return;
    }
  }
  if (overVideo) {
    Dispatch(message, wParam, MakePointLParam(skinX, skinY));
  } else if (message == kWmLButtonUp && HasCapture()) {
    // A press on the video let go elsewhere still ends the press.
    Dispatch(message, wParam, MakePointLParam(0, 0));
  }
}

void QtWindow::PaintDesktopVideo(QPainter& painter, const QRegion& region) {
  const Rect& video = videoRect_;
  if (video.IsEmpty()) return;
  if (videoArea_->Shown()) {
    videoArea_->Paint(painter, region);
    return;
  }
  const QRect target(video.left, video.top, video.Width(), video.Height());
  painter.fillRect(target, Qt::black);
  const Rect& skin = options_.desktop.skinVideo;
  const int scale = std::max(1, std::min(video.Width() / skin.Width(), video.Height() / skin.Height()));
  const int left = video.left + (video.Width() - skin.Width() * scale) / 2;
  const int top = video.top + (video.Height() - skin.Height() * scale) / 2;
  surface_.Read([&](const Rgb565Image& image) {
    QImage view(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                image.Width() * 2, QImage::Format_RGB16);
    painter.drawImage(QRect(left, top, skin.Width() * scale, skin.Height() * scale), view,
                      QRect(skin.left, skin.top, skin.Width(), skin.Height()));
  });
}

}  // namespace tolvik
