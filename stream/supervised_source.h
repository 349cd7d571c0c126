// A supervised stream seen through the StreamSource interface the live view
// drives: while this object lives, `consumer` gets the stream's pictures and
// the stream is held. GetState and GetStatusText only read the supervisor
// (no reconnect: the supervisor recovers by itself); Stop lets the stream go.
#pragma once

#include <memory>

#include "protocol/stream_source.h"
#include "stream/stream_supervisor.h"

namespace tolvik {

// The SessionState a view tests for (1 playing, also while stale; 3
// connecting and retrying; 7 stopped; 16, 18, 19 refused).
int32_t SessionStateOf(StreamState state);

class SupervisedSource final : public StreamSource {
 public:
  SupervisedSource(std::shared_ptr<StreamSupervisor> stream, PictureConsumer* consumer);
  ~SupervisedSource() override;

  // StreamSource. OpenUrl starts the stream (the address is unused).
  int OpenUrl(const std::u16string& address) override;
  int Open(int, int) override;
  void Stop() override;
  void StopIfRunning() override { Stop(); }
  std::string GetStatusText() override;
  int GetBitRate() override;
  int32_t GetPosition() override;
  int Control(int command, int argument1, int argument2) override;

  // Null once stopped.
  std::shared_ptr<StreamSupervisor> Stream() const;

 private:
  void Follow(const StreamStatus& status);
  mutable std::mutex mutex_;
  std::shared_ptr<StreamSupervisor> stream_;
  PictureConsumer* consumer_;
  int listener_ = 0;
};

}  // namespace tolvik
