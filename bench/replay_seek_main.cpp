// How long a jump in a replay buffer takes to show its picture: a raw H.264
// clip's access units, looped, fill a buffer with 5 minutes of stream (25 a
// second, arrival times 40 ms apart), then a replay player jumps to moments
// spread over the 5 minutes; each jump is timed from the command to the
// picture reaching the view. Prints every time and their median and worst.
//   tolvik-replay-seek CLIP JUMPS
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/test_clip.h"
#include "replay/replay_memory_pool.h"
#include "stream/replay_player.h"

namespace tolvik {
namespace {

std::vector<std::vector<uint8_t>> Units(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return tolvik::testing::ParseUnits(AV_CODEC_ID_H264, bytes);
}

// Counts the pictures shown; a waiter wakes at each.
class CountingView : public ReplayView {
 public:
  void OnReplayFrame(const DecodedFrame&, int64_t) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++shown_;
    }
    wake_.notify_all();
  }
  uint64_t Shown() {
    std::lock_guard<std::mutex> guard(mutex_);
    return shown_;
  }
  void WaitPast(uint64_t count) {
    std::unique_lock<std::mutex> guard(mutex_);
    wake_.wait(guard, [&] { return shown_ > count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t shown_ = 0;
};

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  using namespace tolvik;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CLIP JUMPS\n", argv[0]);
    return 2;
  }
  const auto units = Units(argv[1]);
  const int jumps = std::stoi(argv[2]);
  if (units.empty() || jumps <= 0) return 2;
  constexpr int64_t kStart = 1'700'000'000'000;
  constexpr int kPackets = 5 * 60 * 25;
  int64_t now = kStart;
  ReplayMemoryPool pool(size_t{4} << 30);
  ReplayBuffer buffer(pool, 5 * 60'000 + 1000, [&now] { return now; });
  buffer.OnDescription({ReplayCodec::kH264, 1920, 1080, 25});
  for (int i = 0; i < kPackets; ++i) {
    now = kStart + 40 * int64_t{i};
    const auto& unit = units[i % units.size()];
    buffer.OnPacket(unit.data(), unit.size(), static_cast<uint32_t>(40 * i));
  }
  const ReplaySpan span = buffer.Span();
  std::printf("buffer: %zu packets, %zu groups, %.1f MiB, %.1f s\n", span.packets, span.groups,
              buffer.MemoryBytes() / 1048576.0, (span.lastWallMs - span.firstWallMs) / 1000.0);

  CountingView view;
  ReplayPlayer player(buffer, view);
  std::mt19937 random(29);
  std::uniform_int_distribution<int64_t> moment(span.firstWallMs, span.lastWallMs);
  std::vector<double> ms;
  for (int j = 0; j < jumps; ++j) {
    const uint64_t before = view.Shown();
    const auto start = std::chrono::steady_clock::now();
    player.Seek(moment(random));
    view.WaitPast(before);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::printf("jumps:");
  for (double m : ms) std::printf(" %.0f", m);
  std::sort(ms.begin(), ms.end());
  std::printf("\njump_to_picture_ms median %.1f worst %.1f (targets 150, 250)\n",
              ms[ms.size() / 2], ms.back());
  return 0;
}
