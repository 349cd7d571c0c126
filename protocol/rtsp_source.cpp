#include "protocol/rtsp_source.h"

#include <algorithm>

#include "protocol/rtsp_address.h"
#include "shell/diagnostic_log.h"
#include "shell/status_texts.h"

namespace tolvik {

RtspSource::RtspSource(StreamSink& sink, StreamResolver resolve, RtspOptions options)
    : sink_(sink), resolve_(std::move(resolve)), options_(options) {
  SetStatus(::tolvik::GetStatusText(StatusText::kStopped));
  state.store(kStateStopped);
}

RtspSource::~RtspSource() {
  Stop();
  sink_.PushEnd();
}

int RtspSource::OpenUrl(const std::u16string&) {
  if (thread_.joinable()) return 1;
  stopping_.store(false);
  running_.store(true);
  state.store(kStateConnecting);
  SetStatus(::tolvik::GetStatusText(StatusText::kConnecting));
  thread_ = std::thread([this] { Run(); });
  return 1;
}

void RtspSource::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  running_.store(false);
  state.store(kStateStopped);
  SetStatus(::tolvik::GetStatusText(StatusText::kStopped));
}

bool RtspSource::WaitBeforeRetry(int ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  return !wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void RtspSource::Report(StreamFailure failure, const std::string& detail) {
  last_failure_.store(failure);
  struct Outcome {
    int32_t state;
    StatusText text;
    const char* what;
  };
  Outcome o{kStateConnectionLost, StatusText::kOffline, "stream lost"};
  switch (failure) {
    case StreamFailure::kUnreachable:
      o = {kStateConnectionLost, StatusText::kFailConnect, "cannot connect"};
      break;
    case StreamFailure::kRefused:
      o = {kStateBadUser, StatusText::kInvalidUser, "credentials refused"};
      break;
    case StreamFailure::kUnsupported:
      o = {kStateUnsupportedDevice, StatusText::kInvalidDevice, "unsupported stream"};
      break;
    case StreamFailure::kNone:
    case StreamFailure::kLost:
      break;
  }
  state.store(o.state);
  SetStatus(::tolvik::GetStatusText(o.text));
  GetLog().LogWrite(kLogWarning, std::string("RTSP: ") + o.what + ": " + detail);
}

void RtspSource::Run() {
  int backoff_ms = options_.first_backoff_ms;
  while (!stopping_.load()) {
    state.store(kStateConnecting);
    SetStatus(::tolvik::GetStatusText(StatusText::kConnecting));
    const int64_t before = frames_sent_.load();
    StreamTarget target = resolve_();
    std::string detail = target.detail;
    StreamFailure failure = target.failure;
    if (failure == StreamFailure::kNone) failure = PlayOnce(target, &detail);
    if (stopping_.load()) break;
    Report(failure, detail);
    // Retrying a refused password or a codec the player lacks gains nothing.
    if (failure == StreamFailure::kRefused || failure == StreamFailure::kUnsupported) break;
    if (!options_.retry) break;
    if (frames_sent_.load() > before) backoff_ms = options_.first_backoff_ms;
    if (!WaitBeforeRetry(backoff_ms)) break;
    backoff_ms = std::min(backoff_ms * 2, options_.max_backoff_s * 1000);
  }
  running_.store(false);
}

StreamFailure RtspSource::PlayOnce(const StreamTarget& target, std::string* detail) {
  return options_.client == RtspClient::kLibav ? PlayOnceLibav(target, detail)
                                               : PlayOnceGStreamer(target, detail);
}

void RtspSource::HandOn(const StreamPacket& packet) {
  // The packet's bytes are copied once, into the pipeline's queue.
  if (sink_.PushPacket(packet)) frames_sent_.fetch_add(1);
  if (state.load() != kStatePlaying) {
    state.store(kStatePlaying);
    SetStatus(::tolvik::GetStatusText(StatusText::kPlaying));
  }
}

}  // namespace tolvik
