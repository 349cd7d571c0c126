#include "ui/camera_wall.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/tcp_socket.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// A loopback listener that accepts every connection and closes it at once,
// noting when each came.
class ClosingListener {
 public:
  ClosingListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 16);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        close(client);
        std::lock_guard<std::mutex> guard(mutex_);
        times_.push_back(MonotonicMs());
      }
    });
  }
  ~ClosingListener() {
    stop_.store(true);
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  std::vector<int64_t> Times() {
    std::lock_guard<std::mutex> guard(mutex_);
    return times_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int64_t> times_;
};

ServerRecord LoginFor(int port) {
  ServerRecord login;
  login.server = u"127.0.0.1";
  login.port = Utf8ToWide(std::to_string(port));
  login.user = u"admin";
  login.password = u"admin";
  return login;
}

// A device that drops every connection: each tile tries again after 1 s,
// then 2 s, 4 s..., on its own, and says why it has no picture.
TEST(CameraWallTest, EachTileRetriesWithGrowingDelaysAndReportsTheEnd) {
  SetEnglishTexts();
  ClosingListener device;
  const Rect area{0, 56, 240, 248};
  CameraWall wall(1, 3, LoginFor(device.Port()), area, {});
  EXPECT_EQ(wall.Channel(0), 2) << "page 3 of single tiles is the third camera";
  EXPECT_EQ(wall.TileRect(0), area);
  wall.Start();
  const int64_t started = MonotonicMs();
  while (device.Times().size() < 3 && MonotonicMs() - started < 8000) SleepMs(20);
  const std::vector<int64_t> times = device.Times();
  ASSERT_GE(times.size(), 3u);
  EXPECT_GE(times[1] - times[0], 1000);
  EXPECT_GE(times[2] - times[1], 2000);
  EXPECT_GT(times[2] - times[1], times[1] - times[0]) << "the delay grows";
  const CameraWall::TileView view = wall.View(0, nullptr);
  EXPECT_FALSE(view.playing);
  EXPECT_FALSE(view.picture.hasPicture);
  EXPECT_FALSE(view.status.empty());
}

// A device tile and an RTSP tile side by side: the RTSP tile's own source
// retries with back-off while the wall shows why it has no picture.
TEST(CameraWallTest, RtspTileRetriesByItselfBesideADeviceTile) {
  SetEnglishTexts();
  ClosingListener device;
  ClosingListener camera;
  ServerRecord rtsp;
  rtsp.kind = kLoginKindRtsp;
  rtsp.address = Utf8ToWide("rtsp://127.0.0.1:" + std::to_string(camera.Port()) + "/ch1");
  std::vector<WallTile> tiles = {{LoginFor(device.Port()), 0, u"device"}, {rtsp, 0, u"rtsp"}};
  CameraWall wall(4, 1, tiles, Rect{0, 56, 240, 248}, {});
  ASSERT_EQ(wall.Tiles(), 2);
  EXPECT_EQ(wall.Entry(1)->name, u"rtsp");
  wall.Start();
  const int64_t started = MonotonicMs();
  while ((camera.Times().size() < 2 || device.Times().empty()) && MonotonicMs() - started < 8000)
    SleepMs(20);
  const std::vector<int64_t> times = camera.Times();
  ASSERT_GE(times.size(), 2u);
  EXPECT_GE(times[1] - times[0], 900);
  EXPECT_FALSE(device.Times().empty());
  const CameraWall::TileView view = wall.View(1, nullptr);
  EXPECT_FALSE(view.playing);
  EXPECT_FALSE(view.status.empty());
}

// Closed until opened; counts who waits at it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> guard(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
  }
  bool WaitForWaiters(int count) {
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// A connection that sends its requests and then waits for data deaf to the
// session's interrupt until the gate opens: stopping its session blocks as
// long as the gate stays shut.
class GatedSocket : public TcpSocket {
 public:
  explicit GatedSocket(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  int SendPacket(int, const uint8_t*) override { return 1; }
  int WaitReadable(int) override {
    gate_->Wait();
    return -1;
  }

 private:
  std::shared_ptr<Gate> gate_;
};

// The window's side of a wall never waits for its tiles: with every tile
// stuck in its stop, asking the wall to stop returns, and its tiles' views
// answer, while the wall's thread is still stopping them; it ends once they do.
TEST(CameraWallTest, AskingToStopNeverWaitsForATileThatBlocksInItsStop) {
  SetEnglishTexts();
  ClosingListener device;
  auto gate = std::make_shared<Gate>();
  auto wall = std::make_unique<CameraWall>(
      4, 1, LoginFor(device.Port()), Rect{0, 0, 240, 192}, CameraWall::PictureListener{}, 1,
      [gate] { return std::make_unique<GatedSocket>(gate); });
  wall->Start();
  ASSERT_TRUE(gate->WaitForWaiters(4)) << "every tile connects and waits for data";
  // Should asking wait for the tiles, a watchdog lets them go after 5 s.
  std::atomic<bool> answered{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !answered.load(); ++i) SleepMs(10);
    gate->Open();
  });
  wall->RequestStop();
  for (int tile = 0; tile < 4; ++tile) EXPECT_FALSE(wall->View(tile, nullptr).playing) << tile;
  EXPECT_FALSE(gate->IsOpen()) << "asking to stop waited for the tiles";
  EXPECT_TRUE(wall->IsRunning()) << "the stop is still blocked in the tiles";
  answered.store(true);
  watchdog.join();
  for (int i = 0; i < 1000 && wall->IsRunning(); ++i) SleepMs(10);
  EXPECT_FALSE(wall->IsRunning());
}

// A loopback listener that never accepts, its queue already full: a
// connection to it is never answered.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    SleepMs(50);
  }
  ~SilentListener() {
    for (int filler : fillers_) close(filler);
    close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  int fillers_[3] = {-1, -1, -1};
};

// Leaving a wall whose 16 tiles connect to an address that never answers:
// asking returns at once, and the wall's thread stops every tile.
TEST(CameraWallTest, StopEndsEveryTileWhileTheyAllConnect) {
  SetEnglishTexts();
  SilentListener device;
  auto wall = std::make_unique<CameraWall>(16, 1, LoginFor(device.Port()), Rect{0, 0, 240, 192},
                                           CameraWall::PictureListener{});
  ASSERT_EQ(wall->Tiles(), 16);
  wall->Start();
  SleepMs(300);
  for (int tile = 0; tile < 16; ++tile) {
    EXPECT_FALSE(wall->View(tile, nullptr).playing) << tile;
  }
  wall->RequestStop();
  for (int i = 0; i < 1000 && wall->IsRunning(); ++i) SleepMs(10);
  EXPECT_FALSE(wall->IsRunning()) << "the tiles did not stop";
}

}  // namespace
}  // namespace tolvik
