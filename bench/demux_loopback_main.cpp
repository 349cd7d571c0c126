// Receive-thread CPU per megabit: streams from the device simulator over
// loopback into a DeviceSession (with the real frame queue, no play thread)
// and reports the process CPU time, which is the session thread's, per
// megabit of stream received.
//   tolvik-demux-loopback [SECONDS] [BITRATE]   (defaults 10 and 8M)
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "media/queue_sink.h"
#include "platform/kernel.h"
#include "protocol/device_session.h"
#include "shell/session_settings.h"
#include "tests/protocol_e2e_device.h"

namespace tolvik {
namespace {

// Counts the bytes of every frame on its way into the real queue.
class CountingQueue : public QueueSink {
 public:
  bool PushPacket(const StreamPacket& packet) override {
    bytes.fetch_add(static_cast<uint64_t>(packet.length));
    return QueueSink::PushPacket(packet);
  }
  std::atomic<uint64_t> bytes{0};
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  std::string bitrate = argc > 2 ? argv[2] : "8M";
  testing::SimulatedDevice device({"--bitrate", bitrate, "--cbr"});
  int port = device.WaitForPort();
  if (port <= 0) {
    std::fprintf(stderr, "simulator did not start\n");
    return 1;
  }
  SetCurrentLoginSettings(testing::SimulatorLogin(port));
  auto owned = std::make_unique<CountingQueue>();
  CountingQueue* queue = owned.get();
  DeviceSession session(*owned);
  session.Connect();
  for (int i = 0; i < 500 && session.state.load() != kStatePlaying; ++i) SleepMs(10);
  if (session.state.load() != kStatePlaying) {
    std::fprintf(stderr, "session did not start playing\n");
    return 1;
  }
  SleepMs(1000);  // past the start-up
  uint64_t bytes0 = queue->bytes.load();
  double cpu0 = CpuSeconds();
  int64_t wall0 = MonotonicMs();
  SleepMs(seconds * 1000);
  double cpu = CpuSeconds() - cpu0;
  double wall = static_cast<double>(MonotonicMs() - wall0) / 1000.0;
  double megabits = static_cast<double>(queue->bytes.load() - bytes0) * 8.0 / 1e6;
  session.Stop();
  double core = cpu / wall;
  std::printf("received %.2f Mbit/s over %.1f s\n", megabits / wall, wall);
  std::printf("receive thread CPU %.3f%% of a core (%.4f%% per Mbit/s)\n", core * 100.0,
              megabits > 0 ? core * 100.0 / (megabits / wall) : 0.0);
  std::printf("target: below 1%% of a core at 8 Mbit/s: %s\n", core < 0.01 ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) { return tolvik::Main(argc, argv); }
