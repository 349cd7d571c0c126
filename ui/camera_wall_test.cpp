#include "ui/camera_wall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "platform/window_memory.h"
#include "shell/status_texts.h"
#include "ui/wall_view.h"

namespace tolvik {
namespace {

class FakeCameras;

// A camera's source that says what the test makes it say.
class FakeSource : public StreamSource {
 public:
  FakeSource(FakeCameras& cameras, std::u16string port)
      : cameras_(cameras), port_(std::move(port)) {}
  ~FakeSource() override;
  int OpenUrl(const std::u16string&) override { return 1; }
  void Stop() override;
  void Say(int32_t sourceState, const std::string& text) {
    SetStatus(text);
    state.store(sourceState);
  }
  const std::u16string& Port() const { return port_; }

 private:
  FakeCameras& cameras_;
  const std::u16string port_;
};

// The cameras behind a hub: each login (told apart by its port) and channel
// gets a pipeline over a FakeSource that starts connecting and then says
// what Say last set for that login. Counts the pipelines made per login and
// channel, and can make every source's stop take a while.
class FakeCameras {
 public:
  PipelineMaker Maker() {
    return [this](const StreamKey& key, PictureConsumer& consumer) {
      FakeSource* made = nullptr;
      auto pipeline = std::make_unique<StreamPipeline>(
          consumer, [this, &key, &made](StreamSink&) {
            auto source = std::make_unique<FakeSource>(*this, key.login.port);
            made = source.get();
            return source;
          });
      std::lock_guard<std::mutex> guard(mutex_);
      ++made_[Name(key.login.port, key.channel)];
      const auto said = said_.find(key.login.port);
      if (said != said_.end()) {
        made->Say(said->second.first, said->second.second);
      } else {
        made->Say(kStateConnecting, GetStatusText(StatusText::kConnecting));
      }
      sources_.push_back(made);
      return pipeline;
    };
  }
  // What every source of the login's port says from now on.
  void Say(const std::u16string& port, int32_t sourceState, const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    said_[port] = {sourceState, text};
    for (FakeSource* source : sources_) {
      if (source->Port() == port) source->Say(sourceState, text);
    }
  }
  int Made(const std::u16string& port, int channel) {
    std::lock_guard<std::mutex> guard(mutex_);
    return made_[Name(port, channel)];
  }
  int MadeInAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    int all = 0;
    for (const auto& [name, count] : made_) all += count;
    return all;
  }
  void Forget(FakeSource* source) {
    std::lock_guard<std::mutex> guard(mutex_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
  }
  std::atomic<int> stopMs{0};

 private:
  static std::string Name(const std::u16string& port, int channel) {
    return WideToUtf8(port) + "/" + std::to_string(channel);
  }
  std::mutex mutex_;
  std::map<std::string, int> made_;
  std::map<std::u16string, std::pair<int32_t, std::string>> said_;
  std::vector<FakeSource*> sources_;
};

FakeSource::~FakeSource() { cameras_.Forget(this); }

void FakeSource::Stop() {
  if (const int ms = cameras_.stopMs.load()) SleepMs(ms);
  state.store(kStateStopped);
}

ServerRecord DeviceLogin(const char16_t* port) {
  ServerRecord login;
  login.server = u"127.0.0.1";
  login.port = port;
  login.user = u"admin";
  login.password = u"admin";
  return login;
}

ServerRecord RtspLogin(const char16_t* port) {
  ServerRecord login = DeviceLogin(port);
  login.kind = kLoginKindRtsp;
  login.address = u"rtsp://127.0.0.1:" + std::u16string(port) + u"/ch1";
  return login;
}

std::vector<WallTile> Saved(const std::vector<ServerRecord>& logins) {
  std::vector<WallTile> tiles;
  for (const ServerRecord& login : logins) tiles.push_back(WallTile{login, 0, login.port});
  return tiles;
}

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  for (int waited = 0; waited < ms && !done(); waited += 10) SleepMs(10);
  return done();
}

constexpr int kGraceMs = 100;

class CameraWallTest : public ::testing::Test {
 protected:
  SupervisorOptions Options() {
    SupervisorOptions options;
    options.tickMs = 10;
    options.retryDelayMs = [](int) { return 50; };
    return options;
  }
  FakeCameras cameras_;
  StreamHub hub_{cameras_.Maker(), Options(), kGraceMs};
  const Rect area_{0, 0, 240, 192};
};

// A wall of the same tiles made while the first still shows them (another
// size, another picture scale) plays the same streams: the old wall's
// pictures are detached, the new ones attached, and no camera is asked
// again, even long after the hub's grace.
TEST_F(CameraWallTest, TheSameTilesAtAnotherSizeKeepTheirStreams) {
  const ServerRecord login = DeviceLogin(u"7001");
  auto first = std::make_unique<CameraWall>(hub_, 4, 1, DeviceWallTiles(login, 4, 1), area_,
                                            CameraWall::PictureListener{});
  ASSERT_TRUE(WaitFor([&] { return cameras_.MadeInAll() == 4; }));
  std::vector<const StreamSupervisor*> streams;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cameras_.Made(u"7001", i), 1) << "tile " << i << " asks for its own camera";
    EXPECT_EQ(first->Stream(i)->Key(), (StreamKey{login, i, LoginStream::kWallTile}));
    streams.push_back(first->Stream(i));
  }
  for (int scale : {1, 2}) {
    auto again = std::make_unique<CameraWall>(hub_, 4, 1, DeviceWallTiles(login, 4, 1),
                                              Rect{0, 0, 1000, 500},
                                              CameraWall::PictureListener{}, scale,
                                              TileFit::kKeepAspect, first.get());
    first = std::move(again);
  }
  SleepMs(kGraceMs * 4);
  EXPECT_EQ(cameras_.MadeInAll(), 4);
  EXPECT_EQ(hub_.Streams(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(first->Stream(i), streams[i]) << i;
    EXPECT_EQ(const_cast<StreamSupervisor*>(first->Stream(i))->Pictures().Consumers(), 1) << i;
    EXPECT_EQ(first->TileRect(i).Width(), 500) << i;
  }
  first.reset();
  EXPECT_TRUE(WaitFor([&] { return hub_.Streams() == 0; })) << "let go, they stop after the grace";
}

// A wall of other tiles (a page turn, another set of saved logins) keeps the
// streams of the tiles whose stream is the same, starts the others, and the
// streams no tile shows any more stop.
TEST_F(CameraWallTest, OtherTilesReplaceOnlyTheStreamsThatDiffer) {
  const ServerRecord a = DeviceLogin(u"7001"), b = DeviceLogin(u"7002"),
                     c = RtspLogin(u"7003"), d = DeviceLogin(u"7004");
  auto first = std::make_unique<CameraWall>(hub_, 4, 1, Saved({a, b, c}), area_,
                                            CameraWall::PictureListener{});
  const StreamSupervisor* kept = first->Stream(2);
  auto second = std::make_unique<CameraWall>(hub_, 4, 1, Saved({d, b, c}), area_,
                                             CameraWall::PictureListener{}, 1, TileFit::kStretch,
                                             first.get());
  EXPECT_EQ(second->Stream(2), kept);
  first.reset();
  ASSERT_TRUE(WaitFor([&] { return hub_.Streams() == 3; }));
  SleepMs(kGraceMs * 3);
  EXPECT_EQ(hub_.Streams(), 3);
  for (const char16_t* port : {u"7001", u"7002", u"7003", u"7004"}) {
    EXPECT_EQ(cameras_.Made(port, 0), 1) << WideToUtf8(port);
  }
  // A page turn of a device wall keeps nothing.
  auto page2 = std::make_unique<CameraWall>(hub_, 4, 2, DeviceWallTiles(b, 4, 2), area_,
                                            CameraWall::PictureListener{}, 1, TileFit::kStretch,
                                            second.get());
  second.reset();
  ASSERT_TRUE(WaitFor([&] { return hub_.Streams() == 4 && cameras_.MadeInAll() == 8; }));
  for (int channel = 4; channel < 8; ++channel) EXPECT_EQ(cameras_.Made(u"7002", channel), 1);
}

// What a tile writes across itself comes from its stream's status; a device
// camera that connects and then sends nothing says "No video" after 5 s,
// and refusals keep their text. No tile without a picture counts as live.
TEST_F(CameraWallTest, TileTextsFollowTheStreamsStatus) {
  SetEnglishTexts();
  struct Case {
    const char* name;
    ServerRecord login;
    int32_t sourceState;
    StatusText text;
    int64_t after;  // ms since the tile saw its stream connect
    std::u16string expected;
  };
  auto text = [](StatusText which) { return AnsiToWide(GetStatusText(which)); };
  const std::vector<Case> cases = {
      {"logging in", DeviceLogin(u"7101"), kStateConnecting, StatusText::kLogining, 1000,
       text(StatusText::kLogining)},
      {"device sends nothing", DeviceLogin(u"7102"), kStateConnecting, StatusText::kLogining,
       6000, u"No video"},
      {"rtsp still connecting", RtspLogin(u"7103"), kStateConnecting, StatusText::kConnecting,
       6000, text(StatusText::kConnecting)},
      {"wrong password", DeviceLogin(u"7104"), kStateBadUser, StatusText::kInvalidUser, 1000,
       text(StatusText::kInvalidUser)},
      {"refused", DeviceLogin(u"7105"), kStateStopped, StatusText::kFailConnect, 1000,
       text(StatusText::kFailConnect)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cameras_.Say(c.login.port, c.sourceState, GetStatusText(c.text));
    CameraWall wall(hub_, 1, 1, Saved({c.login}), area_, CameraWall::PictureListener{});
    const StreamState want = c.sourceState == kStateConnecting ? StreamState::kConnecting
                             : c.sourceState == kStateBadUser  ? StreamState::kBadUser
                                                               : StreamState::kRetrying;
    ASSERT_TRUE(WaitFor([&] {
      return wall.Stream(0)->State() == want &&
             wall.Stream(0)->Status().sourceText == GetStatusText(c.text);
    }));
    const int64_t now = MonotonicMs();
    wall.Follow(now);
    const CameraWall::TileView view = wall.View(0, now + c.after, nullptr);
    EXPECT_EQ(WideToUtf8(view.text), WideToUtf8(c.expected));
    EXPECT_FALSE(view.live);
    EXPECT_FALSE(view.stale);
  }
}

// Letting a wall of 16 tiles go returns at once, even when every source
// takes a second to stop: the hub stops them on its own thread.
TEST_F(CameraWallTest, LettingGoNeverWaitsForTheStreamsToStop) {
  auto wall = std::make_unique<CameraWall>(hub_, 16, 1, DeviceWallTiles(DeviceLogin(u"7201"), 16, 1),
                                           area_, CameraWall::PictureListener{});
  ASSERT_TRUE(WaitFor([&] { return cameras_.MadeInAll() == 16; }));
  cameras_.stopMs.store(1000);
  const int64_t start = MonotonicMs();
  wall.reset();
  EXPECT_LT(MonotonicMs() - start, 200);
}

// The wall's view in a desktop window: the places of a saved-cameras page
// without a tile are blackened when it is shown and again at a new size
// (the area stretched the old tiles over them), and showing it again at the
// new size asks no camera again.
class BlankArea : public VideoAreaSurface {
 public:
  int Width() const override { return 400; }
  int Height() const override { return 300; }
  void DrawPixels(int x, int y, int w, int h, const uint16_t*, int) override {
    drawn.push_back(Rect{x, y, x + w, y + h});
  }
  void FillRect(const Rect& rect, uint16_t colour) override {
    if (colour == 0) blackened.push_back(rect);
  }
  Rect ToWindow(const Rect& r) const override { return r; }
  std::vector<Rect> drawn;
  std::vector<Rect> blackened;
};

TEST_F(CameraWallTest, ViewShownAgainKeepsStreamsAndBlackensEmptyPlaces) {
  MemoryWindow window(u"wall", Rect{0, 0, 400, 300}, nullptr, Rect{0, 0, 400, 300});
  std::atomic<PlayerViewObserver*> observer{nullptr};
  Font font;
  BlankArea area;
  WallView view(window, font, observer, hub_);
  view.SetAreaSurface(&area, 1);
  view.ShowTiles(4, 1, Saved({DeviceLogin(u"7301"), RtspLogin(u"7302")}), Rect{0, 0, 400, 300});
  ASSERT_TRUE(WaitFor([&] { return cameras_.MadeInAll() == 2; }));
  EXPECT_EQ(area.blackened, (std::vector<Rect>{Rect{0, 150, 200, 300}, Rect{200, 150, 400, 300}}));
  EXPECT_EQ(area.drawn, (std::vector<Rect>{Rect{0, 0, 200, 150}, Rect{200, 0, 400, 150}}));
  area.blackened.clear();
  view.ShowAgain(Rect{0, 0, 300, 200});
  EXPECT_EQ(area.blackened, (std::vector<Rect>{Rect{0, 100, 150, 200}, Rect{150, 100, 300, 200}}));
  view.Refresh();
  SleepMs(kGraceMs * 3);
  EXPECT_EQ(cameras_.MadeInAll(), 2);
  EXPECT_EQ(hub_.Streams(), 2);
  EXPECT_EQ(view.LiveTiles(), 0);
  view.Hide();
  EXPECT_TRUE(WaitFor([&] { return hub_.Streams() == 0; }));
}

}  // namespace
}  // namespace tolvik
