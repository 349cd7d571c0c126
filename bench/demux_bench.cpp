// Throughput of the receive-side demultiplexer over in-memory packets: one
// frame header and one frame record per packet, as a device sends them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/queue_sink.h"
#include "protocol/device_session.h"
#include "protocol/test_packets.h"

namespace tolvik {
namespace {

using namespace tolvik::testing;

// Takes each frame with the one copy the queue would make, into a reused buffer.
class CopySink : public StreamSink {
 public:
  void PushDescription(const SystemPacket&) override {}
  bool PushPacket(const StreamPacket& packet) override {
    const size_t length = static_cast<size_t>(packet.length);
    if (length > buffer.size()) buffer.resize(length);
    std::memcpy(buffer.data(), packet.data, length);
    benchmark::DoNotOptimize(buffer.data());
    return true;
  }
  void PushEnd() override {}
  std::vector<uint8_t> buffer;
};

std::vector<Bytes> MakePackets(size_t frameBytes, int count) {
  std::vector<Bytes> packets;
  for (int i = 0; i < count; ++i) {
    uint16_t type = i % 50 == 0 ? TLV_FRAME_DATA_100 : TLV_FRAME_DATA_102;
    packets.push_back(Packet({FrameHeader(static_cast<uint32_t>(i * 40)),
                              Frame(type, frameBytes, static_cast<uint8_t>(i))}));
  }
  return packets;
}

void RunDemux(benchmark::State& state, StreamSink& sink) {
  DeviceSession session(sink);
  session.state.store(kStatePlaying);
  auto packets = MakePackets(static_cast<size_t>(state.range(0)), 100);
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const Bytes& p = packets[i++ % packets.size()];
    session.PutPacketToQueueOwspEx(p.data(), static_cast<int>(p.size()));
    bytes += static_cast<int64_t>(p.size());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}

void BM_DemuxCopySink(benchmark::State& state) {
  CopySink sink;
  RunDemux(state, sink);
}
BENCHMARK(BM_DemuxCopySink)->Arg(2048)->Arg(8192)->Arg(30000)->Arg(65000);

// The real frame queue: one allocation and copy per frame, flushed by the
// more-than-30 rule at every key frame.
void BM_DemuxFrameQueue(benchmark::State& state) {
  QueueSink sink;
  RunDemux(state, sink);
}
BENCHMARK(BM_DemuxFrameQueue)->Arg(2048)->Arg(8192)->Arg(30000)->Arg(65000);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
