/*
 * Adapts a shared StreamSupervisor to the StreamSource interface the live view drives. The
 * constructor attaches the picture consumer, registers a listener that mirrors each status change
 * into the inherited state and status text, and reads the current status once so the view starts
 * in step. Queries and Control work on a copy of stream_ taken under mutex_, so a concurrent Stop
 * cannot pull the supervisor out from under them. Stop clears stream_ first, then unregisters and
 * detaches outside the lock and leaves "Stopped" behind; from then on every call answers as a
 * stopped source.
 */
#include "stream/supervised_source.h"

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "shell/status_texts.h"

namespace tolvik {

// Stale still counts as playing and Retrying as connecting, so a view sees neither a stall nor a
// retry as a state of its own.
int32_t SessionStateOf(StreamState state) {
  switch (state) {
    case StreamState::kStopped:
      return kStateStopped;
    case StreamState::kConnecting:
    case StreamState::kRetrying:
      return kStateConnecting;
    case StreamState::kPlaying:
    case StreamState::kStale:
      return kStatePlaying;
    case StreamState::kBadUser:
      return kStateBadUser;
    case StreamState::kLoginFailed:
      return kStateLoginFailed;
    case StreamState::kUnsupported:
      return kStateUnsupportedDevice;
  }
  // Reached only for a value outside the listed enumerators.
  return kStateStopped;
}

SupervisedSource::SupervisedSource(std::shared_ptr<StreamSupervisor> stream,
                                   PictureConsumer* consumer)
    : stream_(std::move(stream)), consumer_(consumer) {
  // A null stream gives a source that is stopped from the start: no listener is registered and
  // listener_ stays 0.
  if (!stream_) {
    state.store(kStateStopped);
    SetStatus(::tolvik::GetStatusText(StatusText::kStopped));
    return;
  }
  if (consumer_) stream_->Pictures().Attach(consumer_);
  // The listener captures this; the destructor's Stop removes it before the object goes away.
  listener_ = stream_->AddListener([this](const StreamStatus& status) { Follow(status); });
  // The listener hears only later changes, so the status already reached is copied now.
  Follow(stream_->Status());
}

SupervisedSource::~SupervisedSource() { Stop(); }

void SupervisedSource::Follow(const StreamStatus&) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Once Stop has taken stream_, a late listener call must not overwrite the "Stopped" text.
  if (!stream_) return;  // stopped: the last word is "Stopped"
  // The newest status, not the one told: two calls may cross.
  const StreamStatus status = stream_->Status();
  state.store(SessionStateOf(status.state));
  SetStatus(WideToAnsi(StreamStatusText(status, MonotonicMs())));
}

int SupervisedSource::OpenUrl(const std::u16string&) {
  std::shared_ptr<StreamSupervisor> stream = Stream();
  if (!stream) return 0;
  stream->Start();  // a stream from the hub runs already
  return 1;
}

int SupervisedSource::Open(int, int) { return OpenUrl(u""); }

void SupervisedSource::Stop() {
  std::shared_ptr<StreamSupervisor> stream;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Moving it out under the lock makes Follow and every later Stream() call see null from here
    // on.
    stream = std::move(stream_);
  }
  if (stream) {
    // Outside mutex_: a status call in progress may be waiting for it.
    stream->RemoveListener(listener_);
    if (consumer_) stream->Pictures().Detach(consumer_);
  }
  state.store(kStateStopped);
  SetStatus(::tolvik::GetStatusText(StatusText::kStopped));
}

std::string SupervisedSource::GetStatusText() {
  std::shared_ptr<StreamSupervisor> stream = Stream();
  if (!stream) return StatusCopy();
  // Built fresh from the current status and clock rather than read from the stored text, so a
  // time-dependent text such as "No video since ..." keeps moving between status changes.
  return WideToAnsi(StreamStatusText(stream->Status(), MonotonicMs()));
}

int SupervisedSource::GetBitRate() {
  std::shared_ptr<StreamSupervisor> stream = Stream();
  return stream ? stream->BitRate() : 0;
}

int32_t SupervisedSource::GetPosition() {
  std::shared_ptr<StreamSupervisor> stream = Stream();
  return stream ? stream->Position() : 0;
}

int SupervisedSource::Control(int command, int argument1, int argument2) {
  std::shared_ptr<StreamSupervisor> stream = Stream();
  if (stream) stream->Control(command, argument1, argument2);
  // Always 0, with or without a stream.
  return 0;
}

std::shared_ptr<StreamSupervisor> SupervisedSource::Stream() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stream_;
}

}  // namespace tolvik
