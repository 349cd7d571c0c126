#include "platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/virtual_keys.h"

namespace tolvik {
namespace {

class RecordingHandler : public WindowHandler {
 public:
  bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override {
    if (message == kWmUser + 1) {
      received.push_back(static_cast<int>(wParam));
      return true;
    }
    if (message == kWmCtlColorStatic) {
      auto* colours = reinterpret_cast<ControlColours*>(wParam);
      colours->text = kWhite;
      colours->back = kBlack;
      result = BrushResult(kBlack);
      (void)lParam;
      return true;
    }
    if (message == kWmTimer) {
      ++timers;
      return true;
    }
    return false;
  }
  std::vector<int> received;
  int timers = 0;
};

QtWindowOptions HeadlessOptions(int zoom = 1) {
  QtWindowOptions options;
  options.zoom = zoom;
  options.headless = true;
  return options;
}

void ProcessUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  int64_t start = MonotonicMs();
  while (!done() && MonotonicMs() - start < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(QtWindow, SenderThreadDrawsAndSendsWhileTheWindowWaitsForIt) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::vector<uint16_t> red(16 * 16, PackRgb565(255, 0, 0));
    window->Surface().DrawPixels(10, 10, 16, 16, red.data(), 16);
    window->SendMessage(kWmUser + 1, 7, 0);
    done = true;
  });
  EXPECT_TRUE(window->WaitDispatching([&] { return done.load(); }, 5000));
  worker.join();
  EXPECT_EQ(handler.received, std::vector<int>{7});
  auto* qt = static_cast<QtWindow*>(window.get());
  EXPECT_EQ(qt->Backing().Copy().At(12, 12), PackRgb565(255, 0, 0));
}

TEST(QtWindow, PostedMessagesArriveInOrderAndTimersTick) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) window->PostMessage(kWmUser + 1, i, 0);
  });
  poster.join();
  window->SetTimer(1, 5);
  ProcessUntil([&] { return handler.received.size() == 5 && handler.timers >= 2; });
  EXPECT_EQ(handler.received, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_GE(handler.timers, 2);
  window->KillTimer(1);
}

TEST(QtWindow, ScreenshotShowsPictureAndLabelColoursAtZoom) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions(2));
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  window->Surface().FillRect(Rect{0, 0, 240, 320}, PackRgb565(0, 0, 255));
  window->CreateControl(1006, ControlKind::kLabel, u"Playing", Rect{130, 249, 240, 264},
                        TextAlign::kRight);
  window->Show(true);
  ProcessUntil([] { return false; }, 100);
  std::string path = std::string(::testing::TempDir()) + "/qt_window_test.png";
  ASSERT_TRUE(window->SaveScreenshot(path));
  QImage shot(QString::fromStdString(path));
  ASSERT_EQ(shot.size(), QSize(480, 640));
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(2 * 131, 2 * 250), QColor(0, 0, 0));  // the label's black brush
  std::remove(path.c_str());
}

// Text drawn over video keeps a transparent background: the same text drawn
// again over new pixels blends into them (its layout is kept between draws),
// and another text in the same place gives other pixels.
TEST(QtWindow, TextBlendsOverWhateverIsUnderItEachTimeItIsDrawn) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  const Rect box{10, 10, 70, 26};
  const Font font;
  auto drawOver = [&](uint16_t background, const std::u16string& text) {
    window->Surface().FillRect(box, background);
    window->DrawText(box, text, kWhite, TextAlign::kLeft, font);
    Rgb565Image block(box.Width(), box.Height());
    static_cast<BackingSurface&>(window->Surface()).Read([&](const Rgb565Image& image) {
      CopyRect(image, box.left, box.top, box.Width(), box.Height(), block, 0, 0);
    });
    return block;
  };
  const uint16_t red = PackRgb565(255, 0, 0), blue = PackRgb565(0, 0, 255);
  for (int round = 0; round < 2; ++round) {
    for (uint16_t background : {red, blue}) {
      const Rgb565Image block = drawOver(background, u"cam01");
      int lit = 0, untouched = 0;
      for (int y = 0; y < block.Height(); ++y) {
        for (int x = 0; x < block.Width(); ++x) {
          const uint16_t pixel = block.At(x, y);
          lit += pixel != background;
          untouched += pixel == background;
          // The background, white, or a mix of the two: the background's
          // full field stays full.
          EXPECT_EQ(pixel & background, background) << x << "," << y;
        }
      }
      EXPECT_GT(lit, 20) << round;
      EXPECT_GT(untouched, block.Width() * block.Height() / 2) << round;
    }
  }
  const Rgb565Image one = drawOver(red, u"cam01");
  const Rgb565Image other = drawOver(red, u"cam16");
  EXPECT_NE(std::vector<uint16_t>(one.Row(0), one.Row(0) + one.Stride() * one.Height()),
            std::vector<uint16_t>(other.Row(0), other.Row(0) + other.Stride() * other.Height()));
}

// Text into a picture of one's own gives exactly what the window draws at
// scale 1, and at scale 3 the glyphs cover about nine times the pixels.
TEST(QtWindow, TextOnPixelsMatchesTheWindowsTextAndGrowsWithTheScale) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  const Rect box{10, 10, 70, 26};
  const Font font;
  const uint16_t blue = PackRgb565(0, 0, 255);
  window->Surface().FillRect(box, blue);
  window->DrawText(box, u"cam07", kWhite, TextAlign::kLeft, font);
  Rgb565Image drawn(box.Width(), box.Height());
  static_cast<BackingSurface&>(window->Surface()).Read([&](const Rgb565Image& image) {
    CopyRect(image, box.left, box.top, box.Width(), box.Height(), drawn, 0, 0);
  });
  // The same text into a larger picture of one's own, at an offset.
  const int stride = 100;
  std::vector<uint16_t> own(static_cast<size_t>(stride) * 40, blue);
  window->DrawTextOnPixels(own.data(), stride, Rect{5, 4, 5 + box.Width(), 4 + box.Height()},
                           u"cam07", kWhite, TextAlign::kLeft, font, 1);
  int lit = 0;
  for (int y = 0; y < box.Height(); ++y) {
    for (int x = 0; x < box.Width(); ++x) {
      ASSERT_EQ(own[static_cast<size_t>(y + 4) * stride + x + 5], drawn.At(x, y)) << x << "," << y;
      lit += drawn.At(x, y) != blue;
    }
  }
  EXPECT_GT(lit, 20);
  for (int x = 0; x < stride; ++x) EXPECT_EQ(own[x], blue) << "outside the rectangle";

  const int scale = 3;
  std::vector<uint16_t> big(static_cast<size_t>(box.Width()) * scale * box.Height() * scale, blue);
  window->DrawTextOnPixels(big.data(), box.Width() * scale,
                           Rect{0, 0, box.Width() * scale, box.Height() * scale}, u"cam07", kWhite,
                           TextAlign::kLeft, font, scale);
  const long bigLit = std::count_if(big.begin(), big.end(), [&](uint16_t p) { return p != blue; });
  EXPECT_GT(bigLit, lit * 5);
  EXPECT_LT(bigLit, lit * 15);
}

// The drop-down paints its own closed box (the styled one filled Qt's pixmap cache when it was
// repainted with every frame): background, current text and arrow in the control colours.
TEST(QtWindow, DropDownPaintsItsBoxTextAndArrowOverTheVideo) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions(1));
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  window->Surface().FillRect(Rect{0, 0, 240, 320}, PackRgb565(0, 0, 255));
  window->CreateControl(1010, ControlKind::kComboBox, u"", Rect{44, 26, 116, 146},
                        TextAlign::kLeft);
  window->AddListItem(1010, u"cam01");
  window->SetListSelection(1010, 0);
  window->Show(true);
  ProcessUntil([] { return false; }, 100);
  std::string path = std::string(::testing::TempDir()) + "/qt_window_dropdown.png";
  ASSERT_TRUE(window->SaveScreenshot(path));
  QImage shot(QString::fromStdString(path));
  std::remove(path.c_str());
  ASSERT_EQ(shot.size(), QSize(240, 320));
  const QColor background(0x2b, 0x34, 0x42);
  EXPECT_EQ(shot.pixelColor(46, 36), background);
  EXPECT_EQ(shot.pixelColor(20, 36), QColor(0, 0, 255)) << "the video beside the box";
  auto light = [&](int left, int right) {  // pixels near the text colour, #f2f5f8
    int count = 0;
    for (int y = 27; y < 46; ++y) {
      for (int x = left; x < right; ++x) count += shot.pixelColor(x, y).lightness() > 170;
    }
    return count;
  };
  EXPECT_GT(light(49, 90), 5) << "the current text";
  EXPECT_GT(light(96, 115), 3) << "the arrow";
}

TEST(QtWindow, HeadlessMessageBoxesTakeQueuedAnswersElseDecline) {
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, nullptr);
  window->QueueMessageBoxAnswer(kIdYes);
  EXPECT_EQ(window->MessageBox(u"q", u"c", kMbYesNo), kIdYes);
  EXPECT_EQ(window->MessageBox(u"q", u"c", kMbYesNo), kIdNo);
  EXPECT_EQ(window->MessageBox(u"w", u"c", kMbOk), kIdOk);
}

TEST(QtWindow, DestroyedWindowReleasesSendersAndDropsPosts) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions());
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  window->Destroy();
  LParam answer = 1;
  std::thread sender([&] { answer = window->SendMessage(kWmUser + 1, 3, 0); });
  sender.join();
  EXPECT_EQ(answer, 0);
  window->PostMessage(kWmUser + 1, 4, 0);
  ProcessUntil([] { return false; }, 50);
  EXPECT_TRUE(handler.received.empty());
}

TEST(QtWindow, DefaultZoomKeepsTheWindowUnderSixtyPercentOfTheScreen) {
  struct Case {
    int height;
    int zoom;
  };
  for (Case c :
       {Case{320, 1}, Case{768, 1}, Case{1080, 2}, Case{1600, 2}, Case{1601, 3}, Case{2160, 4}}) {
    EXPECT_EQ(DefaultZoom(c.height), c.zoom) << c.height;
  }
}


// Full screen on a real monitor: unmagnified while it covers the screen,
// magnified again after; Esc leaves as a tap does, and a double-click whose
// first press left full screen does not enter it again.
class FullScreenHandler : public WindowHandler {
 public:
  bool ProcessWindowMessage(uint32_t message, WParam, LParam, LParam&) override {
    if (message != kWmLButtonDown) return false;
    ++taps;
    // A tap toggles full screen, as the live view does.
    window->MoveWindow(window->WindowRect() == screen ? windowed : screen);
    return true;
  }
  Window* window = nullptr;
  Rect screen{0, 0, 800, 600};
  Rect windowed{0, 0, 240, 320};
  int taps = 0;
};

TEST(QtWindow, RealScreenFullScreenIsUnmagnifiedAndLeftByEscOrOneDoubleClick) {
  FullScreenHandler handler;
  QtWindowOptions options = HeadlessOptions(2);
  options.screen = options.workArea = handler.screen;
  options.realScreen = true;
  QtWindowSystem system(options);
  auto window = system.CreateMainWindow(u"Ulra", handler.windowed, &handler);
  ASSERT_TRUE(window);
  handler.window = window.get();
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  QWidget* widget = QApplication::topLevelWidgets().value(0);
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == "Ulra") widget = candidate;
  }
  ASSERT_NE(widget, nullptr);

  window->MoveWindow(handler.screen);
  EXPECT_TRUE(qtWindow->CoversRealScreen());
  EXPECT_EQ(qtWindow->Zoom(), 1);
  EXPECT_EQ(widget->size(), QSize(800, 600));

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(widget, &esc);
  EXPECT_EQ(handler.taps, 1);
  EXPECT_FALSE(qtWindow->CoversRealScreen());
  EXPECT_EQ(qtWindow->Zoom(), 2);
  EXPECT_EQ(widget->size(), QSize(480, 640));
  // Esc in the window is not a tap.
  QApplication::sendEvent(widget, &esc);
  EXPECT_EQ(handler.taps, 1);

  // A double-click enters full screen once (its second press is swallowed).
  const QPointF at(10, 10);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  for (QMouseEvent* event : {&press, &release, &twice, &release}) {
    QApplication::sendEvent(widget, event);
  }
  EXPECT_EQ(handler.taps, 2);
  EXPECT_TRUE(qtWindow->CoversRealScreen());
  window->Destroy();
}

TEST(QtWindow, DetailLayerShowsDevicePixelsUntilTheWindowDrawsOverThem) {
  RecordingHandler handler;
  QtWindowSystem system(HeadlessOptions(2));
  auto window = system.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  ASSERT_NE(qtWindow->Detail(), nullptr);
  window->Show(true);
  const std::string path = ::testing::TempDir() + "/detail.png";
  auto pixelAt = [&](int x, int y) {
    QApplication::processEvents();
    EXPECT_TRUE(window->SaveScreenshot(path));
    return QImage(QString::fromStdString(path)).pixel(x, y) & 0xFFFFFF;
  };
  // The window's picture: red; the detail: alternating white and black
  // columns in device pixels, which magnification could never show.
  const uint16_t red = 0xF800;
  window->Surface().FillRect(Rect{0, 0, 240, 320}, red);
  std::vector<uint16_t> stripes(40 * 40);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 0x0000 : 0xFFFF;
  qtWindow->Detail()->DrawPixels(100, 100, 40, 40, stripes.data(), 40);
  EXPECT_EQ(pixelAt(100, 100), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(101, 100), 0x000000u);
  EXPECT_EQ(pixelAt(99, 100), 0xFF0000u);
  // A second picture beside it (a wall's next tile) is shown with the first.
  qtWindow->Detail()->DrawPixels(180, 100, 40, 40, stripes.data(), 40);
  EXPECT_EQ(pixelAt(100, 100), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(180, 100), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(181, 100), 0x000000u);
  // A draw into the window's picture over any of it hides all of it.
  window->Surface().FillRect(Rect{60, 60, 61, 61}, red);
  EXPECT_EQ(pixelAt(100, 100), 0xFF0000u);
  EXPECT_EQ(pixelAt(101, 100), 0xFF0000u);
  EXPECT_EQ(pixelAt(181, 100), 0xFF0000u);
  // At zoom 1 there is no layer.
  QtWindowSystem plain(HeadlessOptions(1));
  auto unzoomed = plain.CreateMainWindow(u"Ulra", Rect{0, 0, 240, 320}, &handler);
  EXPECT_EQ(static_cast<QtWindow*>(unzoomed.get())->Detail(), nullptr);
  unzoomed->Destroy();
  window->Destroy();
}

// Records pen positions and control commands.
class DesktopHandler : public WindowHandler {
 public:
  bool ProcessWindowMessage(uint32_t message, WParam wParam, LParam lParam,
                            LParam& result) override {
    result = 0;
    if (message == kWmLButtonDown) {
      pens.emplace_back(LowWord(static_cast<uintptr_t>(lParam)),
                        HighWord(static_cast<uintptr_t>(lParam)));
      return true;
    }
    if (message == kWmCommand) {
      commands.emplace_back(LowWord(wParam), HighWord(wParam));
      return true;
    }
    if (message == kWmKeyDown || message == kWmKeyUp || message == kWmMouseWheel) {
      keys.emplace_back(message, static_cast<int>(static_cast<intptr_t>(wParam)));
      return true;
    }
    return message == kWmLButtonUp || message == kWmMouseMove;
  }
  std::vector<std::pair<uint32_t, int>> keys;
  std::vector<std::pair<int, int>> pens;
  std::vector<std::pair<int, int>> commands;
};

// The desktop layout: bars above and below, the video area between them at
// device pixels following every resize, pen positions over the video handed
// on in the skinned window's coordinates, scripted taps pressing the control
// under them, and full screen on the monitor without the bars.
TEST(QtWindow, DesktopLayoutArrangesBarsAndVideoAndFollowsResizes) {
  DesktopHandler handler;
  QtWindowOptions options = HeadlessOptions(3);
  // The screen the window really is on (full screen takes its size).
  const QSize screen = QGuiApplication::primaryScreen()->size();
  options.screen = options.workArea = Rect{0, 0, screen.width(), screen.height()};
  options.realScreen = true;
  options.desktop.enabled = true;
  options.desktop.toolBar = {10, 0, 11};
  options.desktop.statusBar = {0, 20};
  options.desktop.overlay = {{30, 0, 0}};
  options.desktop.skinVideo = Rect{0, 56, 240, 248};
  options.desktop.geometry = Rect{100, 100, 1000, 700};
  QtWindowSystem system(options);
  auto window = system.CreateMainWindow(u"Desk", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  auto* qtWindow = static_cast<QtWindow*>(window.get());
  window->CreateControl(10, ControlKind::kButton, u"Connect", Rect{0, 0, 60, 20}, TextAlign::kCentre);
  window->CreateControl(11, ControlKind::kButton, u"Full", Rect{0, 0, 60, 20}, TextAlign::kCentre);
  window->CreateControl(12, ControlKind::kLabel, u"unplaced", Rect{0, 0, 60, 20}, TextAlign::kLeft);
  window->CreateControl(20, ControlKind::kLabel, u"352x288", Rect{0, 0, 60, 20}, TextAlign::kLeft);
  window->CreateControl(30, ControlKind::kButton, u"+", Rect{0, 0, 30, 30}, TextAlign::kCentre);
  window->Show(true);
  QApplication::processEvents();
  EXPECT_EQ(qtWindow->Zoom(), 1) << "the desktop layout is never magnified";
  EXPECT_EQ(qtWindow->Detail(), nullptr);
  EXPECT_EQ(window->WindowRect(), (Rect{100, 100, 1000, 700}));
  const Rect video = qtWindow->DesktopVideoRect();
  EXPECT_EQ(video.left, 0);
  EXPECT_EQ(video.right, 900);
  EXPECT_GT(video.top, 20);
  EXPECT_LT(video.bottom, 600 - 15);
  VideoArea* area = qtWindow->DesktopVideo();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Width(), video.Width());
  EXPECT_EQ(area->Height(), video.Height());

  // A picture in the video area shows at device pixels; the bars keep their places.
  std::vector<uint16_t> red(static_cast<size_t>(area->Width()) * area->Height(), 0xF800);
  area->DrawPixels(0, 0, area->Width(), area->Height(), red.data(), area->Width());
  const std::string path = ::testing::TempDir() + "/desktop.png";
  QApplication::processEvents();
  ASSERT_TRUE(window->SaveScreenshot(path));
  QImage shot(QString::fromStdString(path));
  EXPECT_EQ(shot.size(), QSize(900, 600));
  EXPECT_EQ(shot.pixel(450, (video.top + video.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(shot.pixel(450, video.top / 2) & 0xFFFFFF, 0xFF0000u) << "tool bar";
  EXPECT_NE(shot.pixel(450, (video.bottom + 600) / 2) & 0xFFFFFF, 0xFF0000u) << "status bar";

  // Scripted taps: over the video in the skinned window's coordinates, on a
  // button a click, on the overlay a held press.
  window->PostMessage(kWmLButtonDown, 1, MakePointLParam(450, (video.top + video.bottom) / 2));
  window->PostMessage(kWmLButtonUp, 0, MakePointLParam(450, (video.top + video.bottom) / 2));
  ProcessUntil([&] { return !handler.pens.empty(); });
  ASSERT_EQ(handler.pens.size(), 1u);
  EXPECT_EQ(handler.pens[0], (std::pair<int, int>{120, 152}));
  QWidget* top = QApplication::topLevelWidgets().value(0);
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == "Desk") top = candidate;
  }
  QWidget* connect = nullptr;
  for (QWidget* child : top->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QPushButton*>(child); button && button->text() == "Connect") {
      connect = button;
    }
  }
  ASSERT_NE(connect, nullptr);
  const QPoint at = connect->mapTo(top, QPoint(5, 5));
  EXPECT_LT(at.y(), video.top);
  window->PostMessage(kWmLButtonDown, 1, MakePointLParam(at.x(), at.y()));
  window->PostMessage(kWmLButtonUp, 0, MakePointLParam(at.x(), at.y()));
  ProcessUntil([&] { return !handler.commands.empty(); });
  EXPECT_EQ(handler.commands, (std::vector<std::pair<int, int>>{{10, kBnClicked}}));
  handler.commands.clear();
  // The overlay shows while the pointer is over the video.
  const QPointF over(450, (video.top + video.bottom) / 2);
  QMouseEvent move(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(top, &move);
  QWidget* plus = nullptr;
  for (QWidget* child : top->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QPushButton*>(child); button && button->text() == "+") {
      plus = button;
    }
  }
  ASSERT_NE(plus, nullptr);
  EXPECT_TRUE(plus->isVisible());
  const QPoint onPlus = plus->mapTo(top, QPoint(5, 5));
  EXPECT_TRUE(video.left <= onPlus.x() && onPlus.x() < video.right && video.top <= onPlus.y() &&
              onPlus.y() < video.bottom);
  window->PostMessage(kWmLButtonDown, 1, MakePointLParam(onPlus.x(), onPlus.y()));
  window->PostMessage(kWmLButtonUp, 0, MakePointLParam(onPlus.x(), onPlus.y()));
  ProcessUntil([&] { return handler.commands.size() >= 2; });
  EXPECT_EQ(handler.commands,
            (std::vector<std::pair<int, int>>{{30, kBnPushed}, {30, kBnUnpushed}}));
  // A picture narrower than the area (black bands at its sides): the overlay
  // sits over the picture's corner, not out in the band.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(top, &leave);
  EXPECT_FALSE(plus->isVisible());
  area->FillRect(Rect{0, 0, area->Width(), area->Height()}, 0);
  const int pictureWidth = area->Width() / 2, pictureLeft = area->Width() / 4;
  area->DrawPixels(pictureLeft, 0, pictureWidth, area->Height(), red.data(), area->Width());
  QApplication::sendEvent(top, &move);
  ASSERT_TRUE(plus->isVisible());
  const QRect button(plus->mapTo(top, QPoint(0, 0)), plus->size());
  EXPECT_GE(button.left(), video.left + pictureLeft);
  EXPECT_LE(button.right(), video.left + pictureLeft + pictureWidth);
  EXPECT_GT(button.right(), video.left + pictureLeft + pictureWidth - 3 * button.width());

  // Resizing moves the status bar and grows the video area.
  top->resize(1200, 800);
  QApplication::processEvents();
  const Rect bigger = qtWindow->DesktopVideoRect();
  EXPECT_EQ(bigger.right, 1200);
  EXPECT_EQ(bigger.bottom - video.bottom, 200);
  EXPECT_EQ(area->Width(), 1200);
  EXPECT_EQ(area->Height(), bigger.Height());
  // Until the next picture, the last one stands in at the new size (not a
  // black area), at its shape, black beside it; the overlay follows it.
  ASSERT_TRUE(window->SaveScreenshot(path));
  shot.load(QString::fromStdString(path));
  const int middle = (bigger.top + bigger.bottom) / 2;
  EXPECT_EQ(shot.pixel(600, middle) & 0xFFFFFF, 0xFF0000u) << "the last picture, stretched";
  EXPECT_EQ(shot.pixel(5, middle) & 0xFFFFFF, 0u) << "black beside it";
  const Rect stretched = area->PicturesRect();
  EXPECT_EQ(stretched.Height(), bigger.Height());
  EXPECT_NEAR(stretched.Width(), pictureWidth * bigger.Height() / video.Height(), 1);

  // Full screen covers the monitor without bars, and comes back.
  const Rect windowed = window->WindowRect();
  window->MoveWindow(options.screen);
  QApplication::processEvents();
  EXPECT_TRUE(qtWindow->CoversRealScreen());
  EXPECT_EQ(top->size(), screen);
  EXPECT_TRUE(qtWindow->DesktopVideoRect().IsEmpty());
  window->MoveWindow(windowed);
  QApplication::processEvents();
  EXPECT_FALSE(qtWindow->CoversRealScreen());
  EXPECT_EQ(top->size(), QSize(1200, 800));
  EXPECT_EQ(qtWindow->DesktopVideoRect(), bigger);

  // However narrow it is made, the window keeps room for its tool bar's
  // texts, a text that grows included: no button is cut or overlaps another.
  const std::u16string longer = u"A label much longer than the narrowest window is wide, by far: some hundred pixels more than that";
  window->SetControlText(11, longer);
  top->resize(480, 400);
  QApplication::processEvents();
  QPushButton* full = nullptr;
  for (QWidget* child : top->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QPushButton*>(child);
        button && button->text() == QString::fromStdU16String(longer)) {
      full = button;
    }
  }
  ASSERT_NE(full, nullptr);
  const QRect connectAt(connect->mapTo(top, QPoint(0, 0)), connect->size());
  const QRect fullAt(full->mapTo(top, QPoint(0, 0)), full->size());
  EXPECT_GE(full->width(), full->sizeHint().width());
  EXPECT_FALSE(connectAt.intersects(fullAt));
  EXPECT_LE(fullAt.right(), top->width());
  window->Destroy();
}

// A held key arrives once pressed and once released, whatever the keyboard
// repeats; wheel steps are whole notches, fractions add up.
TEST(QtWindow, HeldKeysArriveOnceAndWheelStepsAddUp) {
  DesktopHandler handler;
  QtWindowSystem system(HeadlessOptions(1));
  auto window = system.CreateMainWindow(u"Keys", Rect{0, 0, 240, 320}, &handler);
  ASSERT_TRUE(window);
  QWidget* top = nullptr;
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate->windowTitle() == "Keys") top = candidate;
  }
  ASSERT_NE(top, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, "5");
  QKeyEvent controlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  for (QKeyEvent* event :
       {&press, &repeatUp, &repeat, &repeatUp, &repeat, &release, &five, &controlS, &backspace}) {
    QApplication::sendEvent(top, event);
  }
  const QPointF at(120, 150);
  for (int delta : {60, 60, -240}) {
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(top, &wheel);
  }
  EXPECT_EQ(handler.keys, (std::vector<std::pair<uint32_t, int>>{{kWmKeyDown, kVkLeft},
                                                                 {kWmKeyUp, kVkLeft},
                                                                 {kWmKeyDown, '5'},
                                                                 {kWmKeyDown, kVkBack},
                                                                 {kWmMouseWheel, 1},
                                                                 {kWmMouseWheel, -2}}));
  window->Destroy();
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
