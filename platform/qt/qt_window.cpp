#include "platform/qt/qt_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QBoxLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

#include "platform/kernel.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/rgb32_rows.h"
#include "platform/virtual_keys.h"

namespace tolvik {
namespace {

QColor ToQColor(Colour colour) {
  return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

Qt::Alignment ToQtAlign(TextAlign align) {
  switch (align) {
    case TextAlign::kCentre:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case TextAlign::kLeft:
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The handheld names its fonts by face; the closest faces here are tried in turn.
QFont ToQFont(const Font& font, int zoom) {
  QFont qfont;
  qfont.setFamilies(FontFamilies(font.face));
  // A cell height of h pixels holds glyphs of about 4/5 h.
  int pixels = std::max(1, (font.pixelHeight > 0 ? font.pixelHeight : 15) * 4 / 5);
  qfont.setPixelSize(pixels * zoom);
  return qfont;
}

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The virtual key of a key the main window acts on, 0 for the others.
int VirtualKeyOf(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
  const int key = event.key();
  switch (key) {
    case Qt::Key_Left:
      return kVkLeft;
    case Qt::Key_Right:
      return kVkRight;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Plus:
    case Qt::Key_Equal:  // "+" without Shift on most layouts
      return kVkAdd;
    case Qt::Key_Minus:
      return kVkSubtract;
    case Qt::Key_F11:
      return kVkF11;
    case Qt::Key_Backspace:
      return kVkBack;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    default:
      break;
  }
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  return 0;
}

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kSentWakeEvent = static_cast<QEvent::Type>(QEvent::User + 102);
const QEvent::Type kUpdateEvent = static_cast<QEvent::Type>(QEvent::User + 103);
const QEvent::Type kQuitEvent = static_cast<QEvent::Type>(QEvent::User + 104);

class MessageEvent : public QEvent {
 public:
  MessageEvent(QEvent::Type type, uint32_t message, WParam wParam, LParam lParam)
      : QEvent(type), message(message), wParam(wParam), lParam(lParam) {}
  uint32_t message;
  WParam wParam;
  LParam lParam;
};

}  // namespace

// The client area: shows the backing picture and turns pen and window events
// into messages.
class QtClientWidget : public QWidget {
 public:
  explicit QtClientWidget(QtWindow* owner) : owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
  }

  void Detach() { owner_ = nullptr; }

 protected:
  bool event(QEvent* event) override {
    if (!owner_) return QWidget::event(event);
    if (event->type() == kPostedEvent) {
      auto* message = static_cast<MessageEvent*>(event);
      owner_->DeliverPosted(message->message, message->wParam, message->lParam);
      return true;
    }
    if (event->type() == kSentWakeEvent) {
      owner_->DispatchSentMessages();
      return true;
    }
    if (event->type() == kUpdateEvent) {
      OnUpdate();
      return true;
    }
    if (event->type() == kQuitEvent) {
      QCoreApplication::exit(static_cast<int>(static_cast<MessageEvent*>(event)->wParam));
      return true;
    }
    if (event->type() == QEvent::WindowActivate) {
      owner_->Dispatch(kWmActivate, kWaActive, 0);
      owner_->Dispatch(kWmSetFocus, 0, 0);
    } else if (event->type() == QEvent::WindowDeactivate) {
      owner_->Dispatch(kWmActivate, kWaInactive, 0);
      owner_->Dispatch(kWmKillFocus, 0, 0);
    }
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (!owner_) return;
    const QRect target = event->rect();
    if (owner_->IsDesktop() && !owner_->fullNow_.load()) {
      owner_->PaintDesktopVideo(painter, event->region());
      owner_->ReportPaint(target);
      return;
    }
    // Qt's pixels are `ratio` device pixels; a backing pixel is `magnification`.
    const int ratio = owner_->PixelRatio(), magnification = owner_->Magnification();
    const QRect device(target.topLeft() * ratio, target.size() * ratio);
    // Unmagnified, the pixels go straight into the backing store: one pass
    // instead of Qt's conversion of the whole rectangle at every picture, and
    // a picture kept as its decoded source is made a band at a time there.
    bool written = magnification == 1;
    if (written) {
      owner_->Backing().ReadLayered([&](const Rgb565Image& image, const PictureSource* source,
                                        const Rect& sourceRect) {
        for (const QRect& part : event->region()) {
          written = written && WriteRgb565Direct(painter, image,
                                                 QRect(part.topLeft() * ratio, part.size() * ratio),
                                                 source, sourceRect);
        }
      });
    }
    if (!written) {
      owner_->Backing().Read([&](const Rgb565Image& image) {
        QImage view(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                    image.Width() * 2, QImage::Format_RGB16);
        QRect source(device.left() / magnification, device.top() / magnification,
                     device.width() / magnification + 2, device.height() / magnification + 2);
        source = source.intersected(view.rect());
        const qreal scale = static_cast<qreal>(magnification) / ratio;
        painter.drawImage(QRectF(source.left() * scale, source.top() * scale,
                                 source.width() * scale, source.height() * scale),
                          view, source);
      });
    }
    if (magnification > 1 && owner_->Detail()) owner_->Detail()->Paint(painter, device, ratio);
    owner_->ReportPaint(target);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (owner_ && event->button() == Qt::LeftButton) {
      const bool fullBefore = owner_->CoversRealScreen();
      DispatchPen(kWmLButtonDown, 1, event);
      pressToggledFullScreen_ = fullBefore != owner_->CoversRealScreen();
    }
  }
  // A double-click is two presses; when the first already entered or left
  // full screen on the monitor, the second must not undo it.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (owner_ && event->button() == Qt::LeftButton && pressToggledFullScreen_) {
      swallowRelease_ = true;
      return;
    }
    mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (swallowRelease_ && event->button() == Qt::LeftButton) {
      swallowRelease_ = false;
      return;
    }
    if (owner_ && event->button() == Qt::LeftButton) DispatchPen(kWmLButtonUp, 0, event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (owner_) DispatchPen(kWmMouseMove, 0, event);
  }
  void leaveEvent(QEvent* event) override {
    if (owner_ && owner_->IsDesktop()) owner_->ShowOverlay(false);
    QWidget::leaveEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    if (owner_ && owner_->IsDesktop()) owner_->LayoutDesktop();
    QWidget::resizeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!owner_) return;
    if (event->key() == Qt::Key_Escape && owner_->CoversRealScreen()) {
      // Esc leaves full screen on the monitor, as a tap does.
      owner_->Dispatch(kWmLButtonDown, 1, MakePointLParam(0, 0));
      owner_->Dispatch(kWmLButtonUp, 0, MakePointLParam(0, 0));
    } else if (event->key() == Qt::Key_F1) {
      owner_->Dispatch(kWmHelp, 0, 0);
    } else if (event->key() == Qt::Key_Q && (event->modifiers() & Qt::ControlModifier)) {
      owner_->Dispatch(kWmCommand, MakeWParam(1, 0), 0);
    } else if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
      owner_->Dispatch(kWmCommand, MakeWParam(40003, 0), 0);
    } else if (const int key = VirtualKeyOf(*event)) {
      // One press and one release per hold: the handler sends a code on the
      // press and stops it on the release.
      if (!event->isAutoRepeat()) owner_->Dispatch(kWmKeyDown, static_cast<WParam>(key), 0);
    } else {
      QWidget::keyPressEvent(event);
    }
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    const int key = owner_ ? VirtualKeyOf(*event) : 0;
    if (key && !event->isAutoRepeat()) {
      owner_->Dispatch(kWmKeyUp, static_cast<WParam>(key), 0);
    } else {
      QWidget::keyReleaseEvent(event);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    if (!owner_) return;
    // One step is 120 eighths of a degree; touch pads send smaller parts.
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
      LParam point = WindowPoint(event->position());
      if (owner_->IsDesktop() && !owner_->fullNow_.load()) {
        // Over the desktop layout's video: the skinned window's position there.
        int x = LowWord(static_cast<uintptr_t>(point)), y = HighWord(static_cast<uintptr_t>(point));
        if (!owner_->DesktopToSkin(x, y, x, y)) x = y = 0xFFFF;
        point = MakePointLParam(x, y);
      }
      owner_->Dispatch(kWmMouseWheel, static_cast<WParam>(static_cast<intptr_t>(steps)), point);
    }
    event->accept();
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (owner_) owner_->Dispatch(kWmClose, 0, 0);
  }
  void changeEvent(QEvent* event) override {
    if (owner_ && event->type() == QEvent::WindowStateChange && isMinimized()) {
      owner_->Dispatch(kWmSize, kSizeMinimized, 0);
    }
    QWidget::changeEvent(event);
  }

 private:
  LParam PenPoint(QMouseEvent* event) const { return WindowPoint(event->position()); }
  // A point in Qt's pixels as a point of the backing picture.
  LParam WindowPoint(const QPointF& position) const {
    const qreal scale = static_cast<qreal>(owner_->PixelRatio()) / owner_->Magnification();
    const int x = std::max(0, static_cast<int>(position.x() * scale));
    const int y = std::max(0, static_cast<int>(position.y() * scale));
    return MakePointLParam(x, y);
  }
  void DispatchPen(uint32_t message, WParam wParam, QMouseEvent* event) {
    const LParam point = PenPoint(event);
    owner_->DispatchPen(message, wParam, LowWord(static_cast<uintptr_t>(point)),
                        HighWord(static_cast<uintptr_t>(point)), false);
  }
  void OnUpdate();

  QtWindow* owner_;
  int wheelRemainder_ = 0;
  bool pressToggledFullScreen_ = false;
  bool swallowRelease_ = false;
  // The areas being repainted; swapped with the window's list so neither allocates per frame.
  std::vector<Rect> repainting_;
  friend class QtWindow;
};

// The desktop layout's bars.
constexpr QRgb kBarText = 0xdfe5ec;
constexpr int kToolBarHeight = 44;
constexpr int kStatusBarHeight = 26;
constexpr int kOverlayCell = 36;
const char kToolBarStyle[] = "background: #1d232c; border-bottom: 1px solid #0e1116;";
const char kStatusBarStyle[] = "background: #1d232c; border-top: 1px solid #0e1116;";
const char kDesktopButtonStyle[] =
    "QPushButton { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 4px; padding: 4px 12px; }"
    "QPushButton:pressed { background: #1f6fd1; border-color: #5fa2ee; }"
    "QPushButton:hover { border-color: #8fa3bd; }"
    "QPushButton:disabled { background: #232a35; color: #6c7889; border-color: #3a4556; }";
const char kOverlayButtonStyle[] =
    "QPushButton { background: rgba(20, 26, 34, 210); color: #ffffff; border: 1px solid"
    " rgba(220, 228, 240, 170); border-radius: 16px; font-weight: bold; }"
    "QPushButton:pressed { background: rgba(31, 111, 209, 220); }"
    "QPushButton:hover { border-color: #8fa3bd; }";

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

// A static text control that asks its window for its colours on every paint.
class QtLabel : public QWidget {
 public:
  QtLabel(QtWindow* owner, int id, TextAlign align, QWidget* parent)
      : QWidget(parent), owner_(owner), id_(id), align_(align) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void SetText(const QString& text) {
    if (text.size() != text_.size()) updateGeometry();
    text_ = text;
    update();
  }
  const QString& Text() const { return text_; }
  // In a bar's layout: as wide as the text.
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(text_) + 6, fontMetrics().height() + 4);
  }
  QSize minimumSizeHint() const override { return QSize(24, fontMetrics().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (owner_->IsDesktop()) {
      // The bars' own colours: the skin's label colours are for the skin.
      painter.setPen(QColor(kBarText));
      painter.setFont(font());
      painter.drawText(rect(), ToQtAlign(align_) | Qt::TextSingleLine,
                       fontMetrics().elidedText(text_, Qt::ElideRight, width()));
      return;
    }
    ControlColours colours;
    LParam brush = owner_->Dispatch(kWmCtlColorStatic, reinterpret_cast<WParam>(&colours), id_);
    painter.fillRect(rect(), ToQColor(IsBrushResult(brush) ? BrushColour(brush) : colours.back));
    painter.setPen(ToQColor(colours.text));
    painter.setFont(font());
    painter.drawText(rect(), ToQtAlign(align_) | Qt::TextSingleLine, text_);
  }

 private:
  QtWindow* owner_;
  int id_;
  TextAlign align_;
  QString text_;
};

// A drop-down list that tells its window when the list opens. Its closed box is painted here
// rather than by the style: the style-sheet path copies and alters the palette at every paint,
// and the base style caches the arrow under that palette's ever-new key, so a box repainted
// with every video frame kept adding pictures to Qt's pixmap cache (about 13 MiB an hour).
// The colours of kControlStyle (below), for the box painted here.
constexpr QRgb kControlBack = 0x2b3442;
constexpr QRgb kControlBorder = 0x56657a;
constexpr QRgb kControlHoverBorder = 0x8fa3bd;
constexpr QRgb kControlActiveBorder = 0x5fa2ee;
constexpr QRgb kControlText = 0xf2f5f8;
constexpr QRgb kControlDisabledText = 0x8a939f;

class QtDropDown : public QComboBox {
 public:
  QtDropDown(QtWindow* owner, int id, QWidget* parent)
      : QComboBox(parent), owner_(owner), id_(id) {}
  void showPopup() override {
    owner_->Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id_), kCbnDropDown), 0);
    QComboBox::showPopup();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool open = view() && view()->isVisible();
    QColor border(open           ? kControlActiveBorder
                  : underMouse() ? kControlHoverBorder
                                 : kControlBorder);
    QColor text(isEnabled() ? kControlText : kControlDisabledText);
    painter.setPen(border);
    painter.setBrush(QColor(kControlBack));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    // A downward triangle centred in a square at the right end.
    int side = height();
    qreal half = std::max(3, side / 5);
    QPointF centre(width() - side / 2.0, side / 2.0);
    const QPointF arrow[3] = {centre + QPointF(-half, -half / 2), centre + QPointF(half, -half / 2),
                              centre + QPointF(0, half / 2)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(text);
    painter.drawPolygon(arrow, 3);

    QRect textArea = rect().adjusted(5, 0, -side, 0);
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textArea.width()));
  }

 private:
  QtWindow* owner_;
  int id_;
};

namespace {
const char kControlStyle[] =
    "QPushButton { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 3px; padding: 0px 2px; }"
    "QPushButton:pressed { background: #1f6fd1; border-color: #5fa2ee; }"
    "QPushButton:hover { border-color: #8fa3bd; }"
    "QComboBox { background: #2b3442; color: #f2f5f8; border: 1px solid #56657a;"
    " border-radius: 3px; padding: 0px 4px; }"
    "QComboBox QAbstractItemView { background: #222a35; color: #f2f5f8;"
    " selection-background-color: #1f6fd1; }";
}  // namespace

void QtClientWidget::OnUpdate() {
  if (!owner_) return;
  repainting_.clear();
  {
    std::lock_guard<std::mutex> lock(owner_->postMutex_);
    repainting_.swap(owner_->dirty_);
    owner_->updatePending_ = false;
  }
  // Backing pixels to Qt's pixels, rounded outwards.
  const int magnification = owner_->Magnification(), ratio = owner_->PixelRatio();
  for (const Rect& rect : repainting_) {
    const int left = rect.left * magnification / ratio, top = rect.top * magnification / ratio;
    const int right = (rect.right * magnification + ratio - 1) / ratio;
    const int bottom = (rect.bottom * magnification + ratio - 1) / ratio;
    update(QRect(left, top, right - left, bottom - top));
  }
}

QtWindow::QtWindow(const std::u16string& caption, const Rect& rect, WindowHandler* handler,
                   const QtWindowOptions& options)
    : handler_(handler),
      options_(options),
      thread_(std::this_thread::get_id()),
      rect_(rect),
      surface_(std::max(240, options.screen.Width()), std::max(320, options.screen.Height())) {
  if (options_.zoom < 1 || options_.desktop.enabled) options_.zoom = 1;
  if (options_.pixelRatio < 1) options_.pixelRatio = 1;
  zoom_ = options_.zoom;
  magnification_ = zoom_ * options_.pixelRatio;
  widget_ = new QtClientWidget(this);
  widget_->setWindowTitle(ToQString(caption));
  widget_->setStyleSheet(kControlStyle);
  if (options_.desktop.enabled) {
    BuildDesktop();
  } else {
    widget_->setFixedSize(std::max(1, rect.Width()) * options_.zoom,
                          std::max(1, rect.Height()) * options_.zoom);
  }
  if (options_.placeOnScreen) widget_->move(rect.left, rect.top);
  paintTimer_ = new QTimer(widget_);
  paintTimer_->setSingleShot(true);
  QObject::connect(paintTimer_, &QTimer::timeout, [this] { PaintDue(); });
  surface_.SetWindowThread(thread_);
  // The desktop layout builds its video at device pixels in its video area,
  // and keeps the wall in the backing picture.
  if (magnification_ > 1 && !options_.desktop.enabled) {
    detail_ = std::make_unique<DetailLayer>(rect.Width(), rect.Height(), magnification_,
                                            [this](const Rect& drawn) { OnSurfaceDrawn(drawn); });
  }
  surface_.SetDrawListener([this](const BackingSurface::DrawInfo& info) {
    if (detail_) detail_->Hide(info.rect);
    if (videoArea_ && !fullNow_.load()) {
      // Only the video area of the backing picture shows in the desktop
      // layout (a wall's tiles); drawing there takes the place of the video.
      const Rect& skin = options_.desktop.skinVideo;
      const Rect& r = info.rect;
      if (r.left < skin.right && skin.left < r.right && r.top < skin.bottom && skin.top < r.bottom) {
        videoArea_->Hide();
        OnSurfaceDrawn(videoArea_->WindowRect());
      }
      return;
    }
    OnSurfaceDrawn(info.rect);
  });
}

QtWindow::~QtWindow() {
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    alive_ = false;
  }
  surface_.SetDrawListener(nullptr);
  sent_.Close();
  widget_->Detach();
  delete widget_;
}

bool QtWindow::PostMessage(uint32_t message, WParam wParam, LParam lParam) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return false;
  QCoreApplication::postEvent(widget_, new MessageEvent(kPostedEvent, message, wParam, lParam));
  return true;
}

LParam QtWindow::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  if (IsWindowThread()) return Dispatch(message, wParam, lParam);
  LParam result = 0;
  sent_.SendAndWait(message, wParam, lParam, result, [this] {
    std::lock_guard<std::mutex> lock(postMutex_);
    if (alive_) QCoreApplication::postEvent(widget_, new QEvent(kSentWakeEvent));
  });
  return result;
}

LParam QtWindow::Dispatch(uint32_t message, WParam wParam, LParam lParam) {
  if (message == kWmPaint) invalid_ = false;
  LParam result = 0;
  bool outer = dispatchDepth_++ == 0;
  if (outer) modalMs_ = 0;
  int64_t start = MonotonicMs();
  bool handled = handler_ && handler_->ProcessWindowMessage(message, wParam, lParam, result);
  --dispatchDepth_;
  if (outer && slowObserver_) {
    int64_t spent = MonotonicMs() - start - modalMs_;
    if (spent > slowThresholdMs_) slowObserver_(message, wParam, static_cast<int>(spent));
  }
  // A handled WM_PAINT draws on the surface, which reports what it drew (OnSurfaceDrawn): the
  // widget repaints just that, not every control over the window.
  if (handled) return result;
  // The default procedure.
  switch (message) {
    case kWmClose:
      Destroy();
      return 0;
    case kWmPaint:
      widget_->update();
      return 0;
    case kWmEraseBkgnd:
      return 1;
    default:
      return 0;
  }
}

void QtWindow::DeliverPosted(uint32_t message, WParam wParam, LParam lParam) {
  if (destroyed_) return;
  if (IsDesktop() && (message == kWmLButtonDown || message == kWmLButtonUp)) {
    // Scripted taps are in the coordinates of the layout shown.
    DispatchPen(message, wParam, LowWord(static_cast<uintptr_t>(lParam)),
                HighWord(static_cast<uintptr_t>(lParam)), true);
    return;
  }
  Dispatch(message, wParam, lParam);
}

void QtWindow::DispatchSentMessages() {
  sent_.Dispatch([this](uint32_t m, WParam w, LParam l) { return Dispatch(m, w, l); });
}

bool QtWindow::IsWindowThread() const { return std::this_thread::get_id() == thread_; }

void QtWindow::SetCaption(const std::u16string& caption) {
  widget_->setWindowTitle(ToQString(caption));
}

std::u16string QtWindow::Caption() const { return FromQString(widget_->windowTitle()); }

void QtWindow::MoveWindow(const Rect& rect) {
  if (IsDesktop()) {
    const bool full = options_.realScreen && rect == options_.screen;
    if (full) {
      // The screen is in device pixels, and so is the full-screen picture.
      const int ratio = options_.pixelRatio;
      rect_ = rect;
      magnification_ = 1;
      fullNow_.store(true);
      LayoutDesktop();
      // The geometry too: without a window manager nobody else sets it.
      widget_->setGeometry(rect.left / ratio, rect.top / ratio, rect.Width() / ratio,
                           rect.Height() / ratio);
      widget_->showFullScreen();
    } else {
      magnification_ = options_.pixelRatio;
      fullNow_.store(false);
      if (widget_->isFullScreen()) widget_->showNormal();
      widget_->setGeometry(rect.left, rect.top, std::max(1, rect.Width()),
                           std::max(1, rect.Height()));
      rect_ = rect;
      LayoutDesktop();
    }
    widget_->update();
    return;
  }
  rect_ = rect;
  if (options_.realScreen && rect == options_.screen) {
    zoom_ = 1;
    magnification_ = 1;
    const int ratio = options_.pixelRatio;
    widget_->setFixedSize(std::max(1, rect.Width() / ratio), std::max(1, rect.Height() / ratio));
    widget_->showFullScreen();
    widget_->update();
    return;
  }
  zoom_ = options_.zoom;
  magnification_ = zoom_ * options_.pixelRatio;
  if (widget_->isFullScreen()) widget_->showNormal();
  widget_->setFixedSize(std::max(1, rect.Width()) * zoom_, std::max(1, rect.Height()) * zoom_);
  if (options_.placeOnScreen) widget_->move(rect.left, rect.top);
}

Rect QtWindow::WindowRect() const {
  if (IsDesktop() && !fullNow_.load()) {
    const QRect place = widget_->geometry();
    return Rect{place.left(), place.top(), place.left() + place.width(),
                place.top() + place.height()};
  }
  return rect_;
}

void QtWindow::Show(bool visible) {
  if (visible) {
    if (widget_->isMinimized()) widget_->showNormal();
    widget_->show();
  } else {
    widget_->hide();
  }
}

bool QtWindow::IsVisible() const { return widget_->isVisible(); }

void QtWindow::BringToForeground() {
  if (widget_->isMinimized()) widget_->showNormal();
  widget_->raise();
  widget_->activateWindow();
}

bool QtWindow::IsForeground() const { return widget_->isActiveWindow(); }

void QtWindow::SetFont(const Font& font) {
  font_ = font;
  if (IsDesktop()) return;  // the desktop keeps the system's font
  widget_->setFont(ToQFont(font, options_.zoom));
}

void QtWindow::SetWaitCursor(bool wait) {
  if (wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void QtWindow::Invalidate(const Rect* rect, bool) {
  Rect wanted = rect ? *rect : Rect{0, 0, surface_.Width(), surface_.Height()};
  invalidRect_ = invalid_ ? Union(invalidRect_, wanted) : wanted;
  invalid_ = true;
  SchedulePaint();
}

void QtWindow::SchedulePaint() {
  if (destroyed_ || paintTimer_->isActive()) return;
  // A region that stays invalid is repainted when the thread is idle, but not
  // more often than ten times a second.
  int64_t since = MonotonicMs() - lastIdlePaintMs_;
  paintTimer_->start(static_cast<int>(std::clamp<int64_t>(100 - since, 0, 100)));
}

void QtWindow::PaintDue() {
  if (!invalid_ || destroyed_) return;
  Rect clip = invalidRect_;
  lastIdlePaintMs_ = MonotonicMs();
  surface_.SetPaintClip(&clip);
  Dispatch(kWmPaint, 0, 0);
  surface_.SetPaintClip(nullptr);
  if (invalid_) SchedulePaint();
}

void QtWindow::OnSurfaceDrawn(const Rect& rect) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return;
  if (rect.IsEmpty()) return;
  constexpr size_t kMostDirtyAreas = 8;
  bool covered = std::any_of(dirty_.begin(), dirty_.end(), [&](const Rect& area) {
    return area.left <= rect.left && area.top <= rect.top && area.right >= rect.right &&
           area.bottom >= rect.bottom;
  });
  if (!covered) {
    if (dirty_.size() < kMostDirtyAreas) {
      dirty_.push_back(rect);
    } else {
      Rect all = rect;
      for (const Rect& area : dirty_) all = Union(all, area);
      dirty_.assign(1, all);
    }
  }
  if (!updatePending_) {
    updatePending_ = true;
    QCoreApplication::postEvent(widget_, new QEvent(kUpdateEvent));
  }
}

QtWindow::ControlSlot* QtWindow::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

const QtWindow::ControlSlot* QtWindow::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

void QtWindow::PlaceControl(ControlSlot& slot) {
  if (IsDesktop()) return;  // the bars' layouts and LayoutDesktop place them
  int zoom = options_.zoom;
  int height = slot.rect.Height();
  // A drop-down list's rectangle includes its open list; closed it is one line.
  if (slot.kind == ControlKind::kComboBox) height = std::min(height, 21);
  slot.widget->setGeometry(slot.rect.left * zoom, slot.rect.top * zoom, slot.rect.Width() * zoom,
                           height * zoom);
}

bool QtWindow::CreateControl(int id, ControlKind kind, const std::u16string& text, const Rect& rect,
                             TextAlign align) {
  if (controls_.count(id)) return false;
  ControlSlot slot{kind, nullptr, rect, font_, true};
  switch (kind) {
    case ControlKind::kLabel: {
      auto* label = new QtLabel(this, id, align, DesktopParent(id));
      label->SetText(ToQString(text));
      slot.widget = label;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(ToQString(text), DesktopParent(id));
      button->setFocusPolicy(Qt::NoFocus);
      if (IsOverlay(id)) {
        button->setStyleSheet(kOverlayButtonStyle);
        QObject::connect(button, &QPushButton::pressed, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnPushed), 0);
        });
        QObject::connect(button, &QPushButton::released, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnUnpushed), 0);
        });
      } else {
        if (IsDesktop()) button->setStyleSheet(kDesktopButtonStyle);
        QObject::connect(button, &QPushButton::clicked, [this, id] {
          Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnClicked), 0);
        });
      }
      slot.widget = button;
      break;
    }
    case ControlKind::kComboBox: {
      auto* box = new QtDropDown(this, id, DesktopParent(id));
      if (IsDesktop()) box->setMinimumSize(180, 28);
      box->setFocusPolicy(Qt::NoFocus);
      box->setMaxVisibleItems(std::max(3, rect.Height() / 15));
      QObject::connect(box, &QComboBox::activated, [this, id](int) {
        Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnSelChange), 0);
      });
      slot.widget = box;
      break;
    }
  }
  if (!IsDesktop()) slot.widget->setFont(ToQFont(font_, options_.zoom));
  PlaceControl(slot);
  controls_.emplace(id, slot);
  if (IsDesktop()) {
    ShowControl(id, true);
    ArrangeBar(toolBar_, options_.desktop.toolBar);
    ArrangeBar(statusBar_, options_.desktop.statusBar);
    LayoutDesktop();
  } else {
    slot.widget->show();
  }
  return true;
}

bool QtWindow::HasControl(int id) const { return Find(id) != nullptr; }

void QtWindow::SetControlText(int id, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  QString qtext = ToQString(text);
  switch (slot->kind) {
    case ControlKind::kLabel:
      static_cast<QtLabel*>(slot->widget)->SetText(qtext);
      break;
    case ControlKind::kButton: {
      auto* button = static_cast<QPushButton*>(slot->widget);
      if (button->text() == qtext) break;
      button->setText(qtext);
      if (IsDesktop() && !fullNow_.load() && slot->widget->parentWidget() == toolBar_) FitBars();
      break;
    }
    case ControlKind::kComboBox:
      static_cast<QComboBox*>(slot->widget)->setCurrentText(qtext);
      break;
  }
}

std::u16string QtWindow::ControlText(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot) return {};
  switch (slot->kind) {
    case ControlKind::kLabel:
      return FromQString(static_cast<QtLabel*>(slot->widget)->Text());
    case ControlKind::kButton:
      return FromQString(static_cast<QPushButton*>(slot->widget)->text());
    case ControlKind::kComboBox:
      return FromQString(static_cast<QComboBox*>(slot->widget)->currentText());
  }
  return {};
}

void QtWindow::ShowControl(int id, bool visible) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  slot->visible = visible;
  if (IsDesktop()) {
    // Controls in no bar stay hidden; the overlay shows only under the pointer.
    const bool placed = slot->widget->parentWidget() != widget_ || IsOverlay(id);
    slot->widget->setVisible(visible && placed && (!IsOverlay(id) || overlayShown_));
    return;
  }
  slot->widget->setVisible(visible);
}

void QtWindow::EnableControl(int id, bool enabled) {
  if (ControlSlot* slot = Find(id)) slot->widget->setEnabled(enabled);
}

void QtWindow::SetControlTip(int id, const std::u16string& tip) {
  if (ControlSlot* slot = Find(id)) slot->widget->setToolTip(ToQString(tip));
}

bool QtWindow::IsControlEnabled(int id) const {
  const ControlSlot* slot = Find(id);
  return slot && slot->widget->isEnabled();
}

bool QtWindow::IsControlVisible(int id) const {
  const ControlSlot* slot = Find(id);
  return slot && slot->visible;
}

void QtWindow::SetControlFont(int id, const Font& font) {
  ControlSlot* slot = Find(id);
  if (!slot) return;
  slot->font = font;
  if (IsDesktop()) return;
  slot->widget->setFont(ToQFont(font, options_.zoom));
}

void QtWindow::SetListItemText(int id, int index, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  if (index < 0 || index >= box->count()) return;
  QSignalBlocker blocker(box);
  box->setItemText(index, ToQString(text));
}

int QtWindow::AddListItem(int id, const std::u16string& text) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return -1;
  auto* box = static_cast<QComboBox*>(slot->widget);
  QSignalBlocker blocker(box);
  box->addItem(ToQString(text));
  // A new list starts without a selection, as the handheld's does.
  if (box->count() == 1) box->setCurrentIndex(-1);
  return box->count() - 1;
}

int QtWindow::ListItemCount(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return 0;
  return static_cast<QComboBox*>(slot->widget)->count();
}

int QtWindow::ListSelection(int id) const {
  const ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return -1;
  return static_cast<QComboBox*>(slot->widget)->currentIndex();
}

void QtWindow::SetListSelection(int id, int index) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  QSignalBlocker blocker(box);
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void QtWindow::SetTimer(int id, int periodMs) {
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(widget_);
    QObject::connect(timer, &QTimer::timeout,
                     [this, id] { Dispatch(kWmTimer, static_cast<WParam>(id), 0); });
  }
  timer->start(std::max(1, periodMs));
}

void QtWindow::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  // Killed from its own tick as often as not: the timer goes once that tick is over.
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

void QtWindow::SetCapture() { capture_ = true; }
void QtWindow::ReleaseCapture() { capture_ = false; }
bool QtWindow::HasCapture() const { return capture_; }

int QtWindow::MessageBox(const std::u16string& text, const std::u16string& caption,
                         uint32_t style) {
  bool yesNo = (style & 0xF) == kMbYesNo;
  int answer = yesNo ? kIdNo : kIdOk;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.erase(answers_.begin());
  } else if (!options_.headless) {
    QMessageBox box(widget_);
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    box.setIcon((style & 0xF0) == kMbIconExclamation ? QMessageBox::Warning
                                                     : QMessageBox::Question);
    if (!yesNo) box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    if (style & kMbTopmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    int64_t shown = MonotonicMs();
    int chosen = box.exec();
    modalMs_ += MonotonicMs() - shown;
    answer = chosen == QMessageBox::Yes ? kIdYes : chosen == QMessageBox::No ? kIdNo : kIdOk;
    if (yesNo && chosen != QMessageBox::Yes) answer = kIdNo;
  }
  if (boxObserver_) boxObserver_(caption, text, answer);
  return answer;
}

void QtWindow::QueueMessageBoxAnswer(int answer) { answers_.push_back(answer); }

void QtWindow::DrawText(const Rect& rect, const std::u16string& text, Colour colour,
                        TextAlign align, const Font& font) {
  if (rect.IsEmpty()) return;
  // The text's coverage is laid out once and kept; each draw blends it into a
  // copy of the rectangle's pixels (transparent background), and the copy
  // goes back through the surface.
  const QImage& coverage =
      textCoverage_.Coverage(ToQString(text), ToQFont(font, 1), ToQtAlign(align), rect.Width(),
                             rect.Height());
  const int width = rect.Width();
  textBlock_.assign(static_cast<size_t>(width) * rect.Height(), 0);
  surface_.Read([&](const Rgb565Image& image) {
    for (int y = 0; y < rect.Height(); ++y) {
      uint16_t* dst = textBlock_.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        int sx = rect.left + x, sy = rect.top + y;
        dst[x] =
            sx >= 0 && sy >= 0 && sx < image.Width() && sy < image.Height() ? image.At(sx, sy) : 0;
      }
    }
  });
  BlendCoverage(textBlock_.data(), width, coverage, colour);
  surface_.DrawPixels(rect.left, rect.top, width, rect.Height(), textBlock_.data(), width);
}

void QtWindow::DrawTextOnPixels(uint16_t* pixels, int stride, const Rect& rect,
                                const std::u16string& text, Colour colour, TextAlign align,
                                const Font& font, int scale) {
  if (rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > stride) return;
  const QImage& coverage =
      textCoverage_.Coverage(ToQString(text), ToQFont(font, std::max(1, scale)), ToQtAlign(align),
                             rect.Width(), rect.Height());
  BlendCoverage(pixels + static_cast<size_t>(rect.top) * stride + rect.left, stride, coverage,
                colour);
}

int QtWindow::TextWidth(const std::u16string& text, const Font& font) const {
  return QFontMetrics(ToQFont(font, 1)).horizontalAdvance(ToQString(text));
}

bool QtWindow::SaveScreenshot(const std::string& pngPath) {
  QPixmap shot = widget_->grab();
  return shot.save(QString::fromStdString(pngPath), "PNG");
}

void QtWindow::SimulateClick(int id) {
  ControlSlot* slot = Find(id);
  if (slot && slot->kind == ControlKind::kButton) {
    static_cast<QPushButton*>(slot->widget)->click();
  } else {
    Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kBnClicked), 0);
  }
}

void QtWindow::SimulateListPick(int id, int index) {
  ControlSlot* slot = Find(id);
  if (!slot || slot->kind != ControlKind::kComboBox) return;
  auto* box = static_cast<QComboBox*>(slot->widget);
  Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnDropDown), 0);
  {
    QSignalBlocker blocker(box);
    if (index >= 0 && index < box->count()) box->setCurrentIndex(index);
  }
  Dispatch(kWmCommand, MakeWParam(static_cast<uint16_t>(id), kCbnSelChange), 0);
}

void QtWindow::PostQuit(int exitCode) {
  std::lock_guard<std::mutex> lock(postMutex_);
  if (!alive_) return;
  QCoreApplication::postEvent(
      widget_, new MessageEvent(kQuitEvent, kWmQuit, static_cast<WParam>(exitCode), 0),
      Qt::LowEventPriority);
}

void QtWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  paintTimer_->stop();
  for (auto& [id, timer] : timers_) timer->stop();
  // Threads that send to a destroyed window get 0 at once.
  sent_.Close();
  Dispatch(kWmDestroy, 0, 0);
  widget_->hide();
}

// The desktop layout.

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

void QtWindow::ReportPaint(const QRect& rect) {
  if (paintObserver_) paintObserver_(Rect{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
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

std::unique_ptr<Window> QtWindowSystem::CreateMainWindow(const std::u16string& caption,
                                                         const Rect& rect, WindowHandler* handler) {
  auto window = std::make_unique<QtWindow>(caption, rect, handler, options_);
  last_ = window.get();
  LParam result = window->Dispatch(kWmCreate, 0, reinterpret_cast<LParam>(window.get()));
  if (result == -1) {
    last_ = nullptr;
    return nullptr;
  }
  return window;
}

int QtWindowSystem::RunMessageLoop() { return QApplication::exec(); }

int DefaultZoom(int screenHeight) {
  int zoom = 1;
  while (320 * (zoom + 1) * 10 < screenHeight * 6) ++zoom;
  return zoom;
}

}  // namespace tolvik
