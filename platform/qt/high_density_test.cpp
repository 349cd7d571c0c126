// A window on a high-density screen: run by the ctest entry that sets
// QT_SCALE_FACTOR=2 (skipped where Qt's pixels are device pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "platform/qt/qt_window.h"

namespace tolvik {
namespace {

class TapHandler : public WindowHandler {
 public:
  bool ProcessWindowMessage(uint32_t message, WParam, LParam lParam, LParam&) override {
    if (message != kWmLButtonDown) return false;
    taps.push_back({static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF)});
    return true;
  }
  std::vector<std::pair<int, int>> taps;
};

QWidget* WidgetTitled(const QString& title) {
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == title && candidate->isVisible()) return candidate;
  }
  return nullptr;
}

// Columns alternating between two colours: doubled pixels would show pairs.
std::vector<uint16_t> Stripes(int width, int height) {
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[y * width + x] = x % 2 ? 0xF800 : 0x001F;
  }
  return pixels;
}

QImage Grab(QWidget* widget) {
  QApplication::processEvents();
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsStriped(const QImage& shot, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const QRgb want = x % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
      if ((shot.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) return false;
    }
  }
  return true;
}

// A headless window system at two device pixels to Qt's one, and a handler
// that keeps the taps; skipped where Qt's pixels are device pixels.
class HighDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    QWidget probe;
    if (probe.devicePixelRatio() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    options.headless = true;
    options.pixelRatio = 2;
  }

  TapHandler handler;
  QtWindowOptions options;
};

// The skin is magnified by the ratio, a picture drawn in device pixels keeps
// every device pixel, and taps arrive in the window's own coordinates.
TEST_F(HighDensity, WindowMagnifiedByTheRatioWithVideoAtDevicePixels) {
  QtWindowSystem system(options);
  auto window = system.CreateMainWindow(u"Dense", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  EXPECT_EQ(qtWindow->Magnification(), 2);
  ASSERT_NE(qtWindow->Detail(), nullptr);
  window->Surface().FillRect(Rect{0, 0, 240, 320}, 0x07E0);
  const std::vector<uint16_t> stripes = Stripes(480, 384);
  qtWindow->Detail()->DrawPixels(0, 34, 480, 384, stripes.data(), 480);
  window->Show(true);
  QWidget* widget = WidgetTitled("Dense");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->size(), QSize(240, 320));
  const QImage shot = Grab(widget);
  ASSERT_EQ(shot.size(), QSize(480, 640));
  EXPECT_TRUE(IsStriped(shot, 0, 34, 480, 384));
  EXPECT_EQ(shot.pixel(5, 500) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);

  const QPointF at(100, 150);  // Qt's pixels: 200, 300 device pixels
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  EXPECT_EQ(handler.taps, (std::vector<std::pair<int, int>>{{100, 150}}));
  window->Destroy();
}

// Full screen on the real screen: the screen and the picture are in device
// pixels, drawn one to one; taps arrive in device pixels.
TEST_F(HighDensity, FullScreenCoversTheScreenInDevicePixels) {
  options.realScreen = true;
  // The whole (offscreen) screen, in device pixels.
  const QSize screen = QGuiApplication::primaryScreen()->size() * 2;
  options.screen = options.workArea = Rect{0, 0, screen.width(), screen.height()};
  QtWindowSystem system(options);
  auto window = system.CreateMainWindow(u"DenseFull", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  window->Show(true);
  window->MoveWindow(options.screen);
  EXPECT_EQ(qtWindow->Magnification(), 1);
  QWidget* widget = WidgetTitled("DenseFull");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->size(), screen / 2);
  const std::vector<uint16_t> stripes = Stripes(screen.width(), screen.height());
  window->Surface().DrawPixels(0, 0, screen.width(), screen.height(), stripes.data(),
                               screen.width());
  const QImage shot = Grab(widget);
  ASSERT_EQ(shot.size(), screen);
  EXPECT_TRUE(IsStriped(shot, 0, 0, screen.width(), screen.height()));

  const QPointF at(100, 150);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  EXPECT_EQ(handler.taps, (std::vector<std::pair<int, int>>{{200, 300}}));
  window->Destroy();
}

// The desktop window's first place, two thirds of the screen and centred,
// is on the screen in Qt's pixels (the screen is given in device pixels).
TEST_F(HighDensity, DesktopWindowOpensOnTheScreen) {
  options.realScreen = true;
  options.screen = options.workArea = Rect{0, 0, 3840, 2160};  // 1920 x 1080 of Qt's pixels
  options.desktop.enabled = true;
  QtWindowSystem system(options);
  auto window = system.CreateMainWindow(u"DenseDesk", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->WindowRect(), (Rect{320, 180, 1600, 900}));
  window->Destroy();
}

}  // namespace
}  // namespace tolvik
