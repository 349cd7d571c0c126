// Feeds a raw H.264 clip's access units, looped, to a sink as a stream's
// receive thread would (25 a second of stream time, without waiting), and
// prints the processor time the feeding took:
//   tolvik-replay-feed CLIP none|buffer|buffers16 SECONDS_OF_STREAM
// "none" copies each unit once (what a receive thread does anyway), "buffer"
// also keeps it in one replay buffer (5 minutes, 512 MiB pool), "buffers16"
// feeds 16 buffers of one pool in turn (a 16-camera wall).
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/test_clip.h"
#include "replay/replay_buffer.h"
#include "replay/replay_memory_pool.h"

namespace {

std::vector<std::vector<uint8_t>> Units(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return tolvik::testing::ParseUnits(AV_CODEC_ID_H264, bytes);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CLIP none|buffer|buffers16 SECONDS_OF_STREAM\n", argv[0]);
    return 2;
  }
  const auto units = Units(argv[1]);
  const std::string mode = argv[2];
  const long packets = std::stol(argv[3]) * 25;
  if (units.empty()) return 1;
  int64_t now = 1'700'000'000'000;
  tolvik::ReplayMemoryPool pool(size_t{512} << 20);
  std::vector<std::unique_ptr<tolvik::ReplayBuffer>> buffers;
  const int count = mode == "buffers16" ? 16 : mode == "buffer" ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    buffers.push_back(std::make_unique<tolvik::ReplayBuffer>(pool, 300'000, [&now] { return now; }));
    buffers.back()->OnDescription({tolvik::ReplayCodec::kH264, 0, 0, 25});
  }
  std::vector<uint8_t> received;
  size_t checksum = 0;
  const double start = CpuSeconds();
  for (long i = 0; i < packets; ++i) {
    const auto& unit = units[static_cast<size_t>(i) % units.size()];
    received.assign(unit.begin(), unit.end());  // the receive thread's own copy
    checksum += received[received.size() / 2];
    if (count) buffers[static_cast<size_t>(i) % count]->OnPacket(received.data(), received.size(),
                                                                 static_cast<uint32_t>(i * 40));
    if (!count || i % count == count - 1) now += 40;
  }
  const double cpu = CpuSeconds() - start;
  std::printf("mode %s packets %ld cpu_s %.4f ns_per_packet %.0f pool_mib %.1f checksum %zu\n",
              mode.c_str(), packets, cpu, cpu * 1e9 / packets, pool.UsedBytes() / 1048576.0, checksum);
  return 0;
}
