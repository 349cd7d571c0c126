// The desktop application over fake cameras on Qt's offscreen platform: tiles
// play, window changes make no new connection, layouts and windows come back.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>

#include "desktop/desktop_app.h"
#include "desktop/desktop_window.h"
#include "desktop/stream_tile.h"
#include "desktop/tile_grid.h"
#include "platform/app_folder.h"
#include "platform/kernel.h"
#include "shell/diagnostic_log.h"
#include "stream/fake_camera.h"

namespace tolvik {
namespace {

using testing::Attempt;
using testing::FakeCamera;

QApplication& App() {
  static int argc = 1;
  static char name[] = "tolvik_desktop_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's clean-up at exit outlives the test's objects.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs the event loop until `done` or `ms` pass.
template <typename Done>
bool WaitFor(Done done, int ms = 5000) {
  const int64_t end = MonotonicMs() + ms;
  while (!done()) {
    if (MonotonicMs() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    SleepMs(5);
  }
  return true;
}

void Spin(int ms) {
  WaitFor([] { return false; }, ms);
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetEnglishTexts();
    char pattern[] = "/tmp/tolvik-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    SetAppFolder(folder_);
    std::ofstream(folder_ + "/record.dll")
        << "<root><Item user=\"u\" psw=\"p\" server=\"dev1\" port=\"8000\" note=\"Gate\"/>\n"
           "<Item user=\"u\" psw=\"p\" server=\"dev2\" port=\"8000\" note=\"\"/>\n"
           "<Item user=\"\" psw=\"\" server=\"\" port=\"\" note=\"Door\" kind=\"rtsp\" "
           "url=\"rtsp://cam/live\"/>\n</root>";
  }
  void TearDown() override {
    app_.reset();
    GetLog().Close();
    std::filesystem::remove_all(folder_);
    SetAppFolder("");
  }
  DesktopApp& StartApp() {
    SupervisorOptions options;
    options.staleAfterMs = 400;
    app_ = std::make_unique<DesktopApp>(folder_ + "/layouts.xml", DesktopHooks{},
                                        testing::FakeMaker(camera_), options);
    app_->Start();
    return *app_;
  }
  std::string folder_;
  FakeCamera camera_{{Attempt::kPlay}};
  std::unique_ptr<DesktopApp> app_;
};

TEST_F(DesktopWindowTest, TilesPlayAndWindowChangesMakeNoNewConnection) {
  DesktopWindow& window = *StartApp().Windows().at(0);
  window.resize(1000, 700);
  window.SetArrangement(Arrangement::k2x2);
  ASSERT_TRUE(window.AssignCamera(0, 0, 0));
  ASSERT_TRUE(window.AssignCamera(1, 1, 3));
  ASSERT_TRUE(window.AssignCamera(2, 0, 0));  // the same camera again: the same stream
  EXPECT_FALSE(window.AssignCamera(3, 2, 1));  // an RTSP login has one camera
  EXPECT_FALSE(window.AssignCamera(9, 0, 0));
  TileGrid& grid = window.Grid();
  ASSERT_TRUE(WaitFor([&] {
    return grid.Tile(0)->PicturesShown() > 0 && grid.Tile(1)->PicturesShown() > 0 &&
           grid.Tile(2)->PicturesShown() > 0;
  })) << grid.Tile(0)->PicturesShown() << " " << grid.Tile(1)->PicturesShown() << " "
      << grid.Tile(2)->PicturesShown() << " " << grid.Tile(1)->StateText().toStdString();
  EXPECT_EQ(camera_.Attempts(), 2);
  EXPECT_TRUE(WaitFor([&] {
    window.RefreshStatus();
    return grid.Tile(0)->StateText().isEmpty();
  }));
  EXPECT_FALSE(grid.Tile(3)->HasCamera());

  // Resizing, enlarging, full screen and a larger arrangement keep every stream.
  for (int i = 0; i < 10; ++i) {
    window.resize(700 + 37 * i, 500 + 23 * i);
    QApplication::processEvents();
  }
  grid.ToggleEnlarged(1);
  EXPECT_EQ(grid.Tile(1)->size(), grid.size());
  EXPECT_FALSE(grid.Tile(0)->isVisible());
  Spin(200);
  grid.ToggleEnlarged(1);
  EXPECT_TRUE(grid.Tile(0)->isVisible());
  window.SetLayoutFullScreen(true);
  Spin(100);
  window.SetLayoutFullScreen(false);
  window.SetArrangement(Arrangement::k1Plus5);
  EXPECT_TRUE(grid.Tile(0)->HasCamera());
  EXPECT_TRUE(grid.Tile(2)->HasCamera());
  const uint64_t before = grid.Tile(1)->PicturesShown();
  ASSERT_TRUE(WaitFor([&] { return grid.Tile(1)->PicturesShown() > before + 3; }));
  EXPECT_EQ(camera_.Attempts(), 2);
  // After the size settles, the tile's picture is built at its new size
  // (waited for: a sanitizer run settles slowly).
  QSize size;
  std::vector<uint16_t> picture;
  EXPECT_TRUE(WaitFor([&] {
    picture = grid.Tile(0)->PictureCopy(&size);
    return size == grid.Tile(0)->size() * grid.Tile(0)->devicePixelRatioF();
  })) << size.width() << "x" << size.height();
  EXPECT_EQ(picture.size(), static_cast<size_t>(size.width() * size.height()));

  // Taken out of its tile, a stream no one shows goes after its grace.
  grid.ClearTile(1);
  EXPECT_FALSE(grid.Tile(1)->HasCamera());
}

TEST_F(DesktopWindowTest, StaleTileSaysSince) {
  DesktopWindow& window = *StartApp().Windows().at(0);
  window.AssignCamera(0, 0, 0);
  StreamTile& tile = *window.Grid().Tile(0);
  ASSERT_TRUE(WaitFor([&] { return tile.PicturesShown() > 0; }));
  camera_.sending = false;
  ASSERT_TRUE(WaitFor([&] { return tile.StateText().startsWith("No video since "); }));
  camera_.sending = true;
  ASSERT_TRUE(WaitFor([&] { return tile.StateText().isEmpty(); }));
  // A lost connection leaves the picture up as no longer live, in the tile
  // and in the status bar, while the stream tries again.
  camera_.dropped = true;
  ASSERT_TRUE(WaitFor([&] {
    window.RefreshStatus();
    return tile.Stale() && tile.StateText().startsWith("No video since ");
  })) << tile.StateText().toStdString();
  bool statusBarSays = false;
  for (const QLabel* label : window.statusBar()->findChildren<QLabel*>())
    statusBarSays = statusBarSays || label->text().contains("No video since ");
  EXPECT_TRUE(statusBarSays);
}

TEST(FirstLayoutTest, SavedLoginsFillTheSmallestArrangement) {
  const auto logins = [](int n) {
    std::vector<ServerRecord> list(n);
    for (int i = 0; i < n; ++i) {
      list[i].server = u"dev" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      list[i].port = u"8000";
    }
    return list;
  };
  const struct {
    int logins;
    Arrangement arrangement;
    int cameras;
  } cases[] = {{0, Arrangement::k2x2, 0}, {1, Arrangement::k1, 1},  {3, Arrangement::k2x2, 3},
               {4, Arrangement::k2x2, 4}, {5, Arrangement::k3x3, 5}, {20, Arrangement::k4x4, 16}};
  for (const auto& c : cases) {
    const std::vector<ServerRecord> saved = logins(c.logins);
    const LayoutValue layout = FirstLayout(saved);
    EXPECT_EQ(layout.arrangement, c.arrangement) << c.logins;
    int cameras = 0;
    for (size_t i = 0; i < layout.tiles.size(); ++i) {
      if (!layout.tiles[i]) continue;
      ++cameras;
      EXPECT_EQ(*layout.tiles[i], CameraRef::Of(saved[i], 0)) << c.logins << " tile " << i;
    }
    EXPECT_EQ(cameras, c.cameras) << c.logins;
  }
}

TEST_F(DesktopWindowTest, LayoutsAndWindowsComeBackAtTheNextStart) {
  {
    DesktopApp& app = StartApp();
    DesktopWindow& first = *app.Windows().at(0);
    first.SetArrangement(Arrangement::k1Plus5);
    first.AssignCamera(0, 1, 2);
    first.AssignCamera(5, 2, 0);
    ASSERT_TRUE(first.SaveLayoutAs(u"Front"));
    EXPECT_TRUE(first.windowTitle().contains("Front"));
    first.SetArrangement(Arrangement::k1);  // shown, not saved
    DesktopWindow* second = app.NewWindow();
    second->SetArrangement(Arrangement::k3x3);
    second->AssignCamera(8, 0, 0);
    EXPECT_FALSE(second->OpenLayout(u"Back"));
    app.SaveState();
    app_.reset();
  }
  DesktopApp& app = StartApp();
  ASSERT_EQ(app.Windows().size(), 2u);
  DesktopWindow& first = *app.Windows()[0];
  EXPECT_EQ(first.Grid().CurrentArrangement(), Arrangement::k1);
  EXPECT_EQ(first.LayoutName(), u"Front");
  ASSERT_TRUE(first.OpenLayout(u"Front"));
  EXPECT_EQ(first.Grid().CurrentArrangement(), Arrangement::k1Plus5);
  EXPECT_EQ(first.Grid().Tile(0)->Camera(), CameraRef::Of(app.Logins()[1], 2));
  EXPECT_EQ(first.Grid().Tile(5)->Login().address, u"rtsp://cam/live");
  EXPECT_FALSE(first.Grid().Tile(1)->HasCamera());
  DesktopWindow& second = *app.Windows()[1];
  EXPECT_EQ(second.Grid().CurrentArrangement(), Arrangement::k3x3);
  EXPECT_TRUE(second.Grid().Tile(8)->HasCamera());

  EXPECT_TRUE(app.RenameLayout(u"Front", u"Yard"));
  EXPECT_EQ(app.State().FindLayout(u"Front"), nullptr);
  EXPECT_TRUE(app.RemoveLayout(u"Yard"));
  EXPECT_TRUE(app.State().layouts.empty());

  // View > Delete layout asks first, then deletes the saved layout itself.
  ASSERT_TRUE(first.SaveLayoutAs(u"Gate"));
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    }
  });
  first.findChild<QAction*>("deleteLayout")->trigger();
  EXPECT_EQ(app.State().FindLayout(u"Gate"), nullptr);
  EXPECT_TRUE(first.LayoutName().empty());
}

TEST_F(DesktopWindowTest, KeysSteerTheSelectedCameraWhileHeldAndChooseTiles) {
  DesktopWindow& window = *StartApp().Windows().at(0);
  window.SetArrangement(Arrangement::k2x2);
  ASSERT_TRUE(window.AssignCamera(0, 0, 0));  // a device camera: PTZ
  ASSERT_TRUE(window.AssignCamera(1, 2, 0));  // an RTSP camera: none
  ASSERT_TRUE(WaitFor([&] { return window.Grid().Tile(0)->Stream()->State() == StreamState::kPlaying; }));
  auto key = [&](QEvent::Type type, int code, bool repeat = false) {
    QKeyEvent event(type, code, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(&window, &event);
  };
  window.Grid().Select(0);
  const int before = camera_.controls.load();
  key(QEvent::KeyPress, Qt::Key_Left);
  key(QEvent::KeyPress, Qt::Key_Left, true);  // held: the repeats send nothing more
  key(QEvent::KeyPress, Qt::Key_Up);          // a second key while one is held: ignored
  EXPECT_EQ(camera_.controls.load(), before + 1);
  key(QEvent::KeyRelease, Qt::Key_Left);  // the stop
  EXPECT_EQ(camera_.controls.load(), before + 2);

  key(QEvent::KeyPress, Qt::Key_2);
  EXPECT_EQ(window.Grid().Selected(), 1);
  key(QEvent::KeyPress, Qt::Key_Plus);
  key(QEvent::KeyRelease, Qt::Key_Plus);
  EXPECT_EQ(camera_.controls.load(), before + 2) << "the RTSP camera takes no PTZ";
  key(QEvent::KeyPress, Qt::Key_9);  // no tile 9 in 2 x 2
  EXPECT_EQ(window.Grid().Selected(), 1);
}

TEST_F(DesktopWindowTest, PropertiesSayCodecSizeAndMeasuredFrameRate) {
  DesktopWindow& window = *StartApp().Windows().at(0);
  EXPECT_TRUE(window.PropertiesText(0).isEmpty()) << "an empty tile has none";
  ASSERT_TRUE(window.AssignCamera(0, 0, 0));
  // The rate is measured over two seconds of pictures.
  ASSERT_TRUE(WaitFor([&] {
    window.RefreshStatus();
    return window.Grid().Tile(0)->PictureRate() > 0;
  }, 8000));
  const QString text = window.PropertiesText(0);
  EXPECT_TRUE(text.contains("Codec: H.264")) << text.toStdString();
  EXPECT_TRUE(text.contains("Picture: 160 \u00D7 120")) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Frame rate: \\d+\\.\\d fps"))) << text.toStdString();
  EXPECT_FALSE(text.contains("p\n")) << "no password";
  EXPECT_TRUE(text.contains(QRegularExpression("Replay memory: \\d+\\.\\d MiB, \\d+ s \\(all cameras")))
      << text.toStdString();
}

TEST_F(DesktopWindowTest, CameraListShowsLoginsTheirCamerasAndStates) {
  DesktopWindow& window = *StartApp().Windows().at(0);
  CameraListModel& model = window.CameraModel();
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(0, 0).data().toString(), "Gate");
  EXPECT_EQ(model.index(1, 0).data().toString(), "dev2");
  EXPECT_EQ(model.index(2, 0).data().toString(), "Door");
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 16);
  EXPECT_EQ(model.rowCount(model.index(2, 0)), 0);
  const QModelIndex camera = model.CameraIndex(0, 4);
  EXPECT_EQ(camera.data().toString(), "Camera 5");
  std::unique_ptr<QMimeData> drag(model.mimeData({camera}));
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->data(kCameraMimeType), "0 4");
  EXPECT_EQ(model.mimeData({model.index(0, 0)}), nullptr);  // a device itself is not played

  window.AssignCamera(0, 0, 4);
  ASSERT_TRUE(WaitFor([&] {
    window.RefreshStatus();
    return model.CameraIndex(0, 4).data(Qt::ToolTipRole).toString() == "Playing";
  }));
  EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "Playing");
  EXPECT_EQ(model.CameraIndex(0, 5).data(Qt::ToolTipRole).toString(), "Not shown");
}

// An ONVIF camera's tile switched to its main stream and back: the shown
// stream keeps drawing until the next one's first picture, the tile never
// lacks a picture meanwhile, and the old stream goes after the hub's grace.
TEST(StreamTileSwitchTest, AnotherStreamOfTheCameraReplacesTheShownOneWithoutAGap) {
  App();
  FakeCamera camera{{Attempt::kPlay}};
  StreamHub hub(testing::FakeMaker(camera), {}, 300);
  StreamTile tile(hub, 0);
  tile.resize(320, 240);
  tile.show();
  // The display tick a grid gives its tiles.
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { tile.TakeNewPictures(); });
  tick.start(16);
  ServerRecord login;
  login.kind = kLoginKindOnvif;
  login.server = u"cam";
  login.port = u"80";
  tile.Play(login, 0, LoginStream::kWallTile);
  ASSERT_TRUE(WaitFor([&] { return tile.PicturesShown() > 0; }));
  QSize size;
  bool gap = false;
  auto shown = [&] {
    gap = gap || tile.PictureCopy(&size).empty();
    return tile.Stream()->Key().use;
  };
  for (LoginStream next : {LoginStream::kLiveView, LoginStream::kWallTile}) {
    const std::shared_ptr<StreamSupervisor> before = tile.Stream();
    tile.Play(login, 0, next);
    EXPECT_EQ(tile.Stream(), before);
    ASSERT_NE(tile.PendingStream(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return shown() == next; }));
    EXPECT_EQ(tile.PendingStream(), nullptr);
    const uint64_t pictures = tile.PicturesShown();
    EXPECT_TRUE(WaitFor([&] { return tile.PicturesShown() > pictures + 3; }));
    EXPECT_FALSE(gap);
    EXPECT_EQ(hub.Streams(), 2);  // the old one in its grace: going back is instant
  }
  EXPECT_TRUE(WaitFor([&] { return hub.Streams() == 1; }));
  // A switch called off before its first picture leaves the shown stream.
  camera.sending = false;
  const std::shared_ptr<StreamSupervisor> before = tile.Stream();
  tile.Play(login, 0, LoginStream::kLiveView);
  ASSERT_NE(tile.PendingStream(), nullptr);
  tile.Play(login, 0, LoginStream::kWallTile);
  EXPECT_EQ(tile.PendingStream(), nullptr);
  EXPECT_EQ(tile.Stream(), before);
  // Another camera is not a switch: it starts at once.
  ServerRecord other = login;
  other.server = u"cam2";
  tile.Play(other, 0, LoginStream::kWallTile);
  EXPECT_EQ(tile.PendingStream(), nullptr);
  EXPECT_NE(tile.Stream(), before);
}

// Zooming a playing tile with real input events: Ctrl+wheel zooms around the
// pointer, the plain wheel is left to the window, a drag pans, a
// double-click resets (and only unzoomed enlarges); the pictures stay whole.
TEST(StreamTileZoomTest, CtrlWheelZoomsDragPansDoubleClickResets) {
  App();
  FakeCamera camera{{Attempt::kPlay}};
  StreamHub hub(testing::FakeMaker(camera), {}, 300);
  StreamTile tile(hub, 0);
  tile.resize(320, 240);
  tile.show();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { tile.TakeNewPictures(); });
  tick.start(16);
  ServerRecord login;
  login.server = u"dev";
  login.port = u"8000";
  tile.Play(login, 0, LoginStream::kLiveView);
  ASSERT_TRUE(WaitFor([&] { return tile.PicturesShown() > 0; }));
  QSize whole;
  tile.PictureCopy(&whole);
  int doubleClicks = 0;
  QObject::connect(&tile, &StreamTile::doubleClicked, [&] { ++doubleClicks; });
  const QRect place = tile.PictureRect();
  auto wheel = [&](Qt::KeyboardModifiers modifiers, QPointF at) {
    QWheelEvent event(at, tile.mapToGlobal(at), QPoint(), QPoint(0, 120 * 4), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&tile, &event);
    return event.isAccepted();
  };
  auto mouse = [&](QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, tile.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&tile, &event);
  };
  EXPECT_FALSE(wheel(Qt::NoModifier, place.center()));
  EXPECT_FALSE(tile.Zoom().Zoomed());
  // Four notches double, around the picture's top left corner.
  EXPECT_TRUE(wheel(Qt::ControlModifier, place.topLeft()));
  EXPECT_DOUBLE_EQ(tile.Zoom().Scale(), 2.0);
  EXPECT_EQ(tile.Zoom().Shown(), (ZoomRect{0, 0, 0.5, 0.5}));
  // Dragging left by a quarter of the picture shows an eighth more to the right.
  const QPointF from = place.center();
  mouse(QEvent::MouseButtonPress, from);
  mouse(QEvent::MouseMove, from - QPointF(place.width() / 4.0, 0));
  mouse(QEvent::MouseButtonRelease, from - QPointF(place.width() / 4.0, 0));
  EXPECT_NEAR(tile.Zoom().Shown().x, 0.125, 0.01);
  EXPECT_EQ(tile.Zoom().Shown().y, 0);
  // Painted zoomed (the inset too), the stored picture is still the whole one.
  EXPECT_FALSE(tile.grab().isNull());
  QSize size;
  EXPECT_FALSE(tile.PictureCopy(&size).empty());
  EXPECT_EQ(size, whole);
  mouse(QEvent::MouseButtonDblClick, from);
  EXPECT_FALSE(tile.Zoom().Zoomed());
  EXPECT_EQ(doubleClicks, 0);
  mouse(QEvent::MouseButtonDblClick, from);
  EXPECT_EQ(doubleClicks, 1);
}

// A tile's fixed stream wins over its size and its enlargement, goes with
// the layout and back, and is forgotten when the tile is emptied.
TEST(TileGridStreamTest, AFixedStreamWinsOverTheTileSizeAndGoesWithTheLayout) {
  App();
  FakeCamera camera{{Attempt::kPlay}};
  StreamHub hub(testing::FakeMaker(camera), {}, 300);
  TileGrid grid(hub);
  grid.resize(640, 480);
  grid.SetArrangement(Arrangement::k4x4);
  ServerRecord login;
  login.kind = kLoginKindOnvif;
  login.server = u"cam";
  login.port = u"80";
  grid.Assign(0, login, 0);
  // The stream the tile plays or is switching to.
  auto use = [&grid](int index) {
    const StreamTile* tile = grid.Tile(index);
    return (tile->PendingStream() ? tile->PendingStream() : tile->Stream())->Key().use;
  };
  EXPECT_EQ(use(0), LoginStream::kWallTile);
  const struct {
    StreamChoice choice;
    bool enlarged;
    LoginStream expected;
  } cases[] = {
      {StreamChoice::kMain, false, LoginStream::kLiveView},
      {StreamChoice::kSub, true, LoginStream::kWallTile},
      {StreamChoice::kAuto, true, LoginStream::kLiveView},
      {StreamChoice::kAuto, false, LoginStream::kWallTile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StreamChoiceName(c.choice));
    grid.SetTileStream(0, c.choice);
    if ((grid.Enlarged() == 0) != c.enlarged) grid.ToggleEnlarged(0);
    EXPECT_EQ(grid.TileStream(0), c.choice);
    EXPECT_EQ(use(0), c.expected);
  }
  // A zoomed tile plays the main stream unless fixed to sub.
  grid.Tile(0)->ZoomAt(2, QPointF(10, 10));
  EXPECT_EQ(use(0), LoginStream::kLiveView);
  grid.SetTileStream(0, StreamChoice::kSub);
  EXPECT_EQ(use(0), LoginStream::kWallTile);
  grid.SetTileStream(0, StreamChoice::kAuto);
  grid.Tile(0)->ResetZoom();
  EXPECT_EQ(use(0), LoginStream::kWallTile);
  grid.SetTileStream(0, StreamChoice::kMain);
  LayoutValue layout = grid.Layout();
  EXPECT_EQ(layout.streams[0], StreamChoice::kMain);
  grid.SetTileStream(0, StreamChoice::kAuto);
  grid.ShowLayout(layout, {login});
  EXPECT_EQ(grid.TileStream(0), StreamChoice::kMain);
  EXPECT_EQ(use(0), LoginStream::kLiveView);
  grid.ClearTile(0);
  EXPECT_EQ(grid.TileStream(0), StreamChoice::kAuto);
}

}  // namespace
}  // namespace tolvik
