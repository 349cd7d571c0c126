/*
 * Serves one accepted client of the simulated device until the client leaves, a fault or error
 * ends the session, or the stop descriptor becomes readable. Run is a poll loop that reads input,
 * paces frames at the configured rate and fires timed faults counted from the accept time.
 * HandleInput cuts bytes into packets, and HandlePacket answers login, live-video and PTZ
 * commands. StartStream picks a file or pattern source and sends the stream format. Every outgoing
 * packet passes through SendPacket, which applies the stall and length faults, and then through
 * SendBytes and WriteAll, which may split it into delayed fragments. Events are reported to the
 * sink as lines.
 */
#include "tools/device/client_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolvik::device {

namespace {

// Milliseconds on the monotonic clock, logged with each frame as mono=.
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Warn(const std::string& text) { std::fprintf(stderr, "tolvik-device: %s\n", text.c_str()); }

}  // namespace

ClientConnection::ClientConnection(int fd, int id, const StreamSettings& settings, LineSink* sink,
                                   int stop_fd)
    : fd_(fd),
      id_(id),
      settings_(settings),
      opt_(settings.options),
      sink_(sink),
      stop_fd_(stop_fd),
      accepted_(Clock::now()),
      interval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / settings.options.fps))) {
  // Mixes the descriptor number into the generator state that Corrupt uses.
  random_ ^= static_cast<uint32_t>(fd) * 2654435761u;
}

ClientConnection::~ClientConnection() {
  if (fd_ >= 0) ::close(fd_);
}

double ClientConnection::SecondsSinceAccept() const {
  return std::chrono::duration<double>(Clock::now() - accepted_).count();
}

// For example, a fault_after of 2.0 turns the faults on from two seconds after accept.
bool ClientConnection::FaultActive() const { return SecondsSinceAccept() >= opt_.fault_after; }

void ClientConnection::Run() {
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto at = [&](double seconds) {
    return accepted_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  constexpr Clock::time_point kNever = Clock::time_point::max();
  // A negative close_after or stall_after turns that fault off, using the clock's maximum time as
  // "never".
  const Clock::time_point close_at = opt_.close_after >= 0 ? at(opt_.close_after) : kNever;
  const Clock::time_point stall_at = opt_.stall_after >= 0 ? at(opt_.stall_after) : kNever;

  for (;;) {
    Clock::time_point now = Clock::now();
    // Close is checked before anything else, so a due close wins over a due frame.
    if (now >= close_at) {
      sink_->Line("fault close-after");
      break;
    }
    // A stall fires once. After it, frames stop and SendPacket drops everything, but input is
    // still read until close or stop.
    if (!stalled_ && now >= stall_at) {
      stalled_ = true;
      sink_->Line("fault stall-after");
    }
    if (streaming_ && !stalled_ && now >= next_due_) {
      if (!SendNextFrame()) break;
      // The schedule advances by a fixed step instead of from the send time, so the rate does not
      // drift: at 25 fps, frames are due at 0, 40, 80 ms and so on.
      next_due_ += interval_;
      // After a long hold-up (slow reader, fragments) start a fresh schedule
      // instead of sending a burst.
      if (Clock::now() - next_due_ > std::chrono::seconds(1)) next_due_ = Clock::now();
    }

    now = Clock::now();
    Clock::time_point deadline = close_at;
    if (!stalled_) deadline = std::min(deadline, stall_at);
    if (streaming_ && !stalled_) deadline = std::min(deadline, next_due_);
    int timeout_ms = -1;
    if (deadline != kNever) {
      // The timeout is the nearest pending deadline, rounded up so the loop does not wake just
      // before it, and capped at 60 s. It is -1, waiting without limit, only when nothing timed is
      // pending.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      timeout_ms = static_cast<int>(std::clamp<int64_t>(wait, 0, 60000));
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      Warn(std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    // Any event on the stop descriptor ends the session before input is handled.
    if (fds[1].revents) break;
    if (fds[0].revents && !HandleInput()) break;
  }
  ::close(fd_);
  // Marks the descriptor as closed so the destructor does not close it a second time.
  fd_ = -1;
  sink_->Line("closed");
}

bool ClientConnection::HandleInput() {
  uint8_t buffer[4096];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;  // the client closed the connection
  // A read that would block or was interrupted keeps the connection; any other error closes it.
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  reader_.Append(buffer, static_cast<size_t>(n));
  Bytes packet;
  // Drains every complete packet already buffered, while a partial packet waits in the reader for
  // more bytes.
  for (;;) {
    switch (reader_.Next(&packet)) {
      case PacketReader::Status::kNeedMore:
        return true;
      case PacketReader::Status::kBadLength:
        Warn("client sent an unusable length word " + std::to_string(reader_.last_length_word()) +
             "; closing the connection");
        return false;
      case PacketReader::Status::kPacket:
        if (!HandlePacket(packet)) return false;
        break;
    }
  }
}

bool ClientConnection::HandlePacket(const Bytes& packet) {
  std::string problem;
  const std::vector<ClientCommand> commands = ParseClientPacket(packet, &problem);
  // A malformed part is only warned about; the commands that did parse still run.
  if (!problem.empty()) Warn("malformed client packet: " + problem);
  for (const ClientCommand& c : commands) {
    switch (c.kind) {
      case ClientCommand::Kind::kLogin: {
        // Result 1 accepts and 2 refuses; login_result, when set, overrides the credential check.
        // A refused login also stops a running stream.
        int result = (c.user == opt_.user && c.password == opt_.password) ? 1 : 2;
        if (opt_.login_result) result = *opt_.login_result;
        sink_->Line("login user=" + EscapeToken(c.user) + " result=" + std::to_string(result));
        logged_in_ = result == 1;
        if (!logged_in_) streaming_ = false;
        if (!SendPacket(BuildLoginResponsePacket(static_cast<uint16_t>(result)))) return false;
        // The identity packet follows the response and only after a successful login.
        if (logged_in_ && !SendPacket(BuildIdentityPacket(opt_.identity, opt_.identity_length)))
          return false;
        break;
      }
      case ClientCommand::Kind::kLiveRequest:
        sink_->Line("request channel=" + std::to_string(c.channel));
        // A request before a successful login is logged but not answered, and the connection stays
        // open.
        if (!logged_in_) {
          Warn("live-video request without a successful login; not answered");
          break;
        }
        if (!StartStream(c.channel)) return false;
        break;
      case ClientCommand::Kind::kPtz:
        sink_->Line("ptz channel=" + std::to_string(c.channel) + " code=" + std::to_string(c.code));
        break;
    }
  }
  return true;
}

bool ClientConnection::StartStream(int selection) {
  const std::optional<ChannelPage> page = PageForSelection(selection);
  if (!page || !PageHasVideo(*page, opt_.channels)) {
    // A camera the device lacks: no video, but the connection stays.
    sink_->Line("unavailable channel=" + std::to_string(selection));
    streaming_ = false;
    source_.reset();
    recording_.reset();
    return true;
  }
  if (settings_.file_units) {
    source_ = MakeFileSource(settings_.file_units);
  } else {
    EncoderSettings es;
    es.width = opt_.width;
    es.height = opt_.height;
    es.fps = opt_.fps;
    es.b_frames = opt_.bframes;
    es.bitrate = opt_.bitrate;
    // A key frame comes every two seconds. Frames are held to 90% of kMaxFramePayload, under the
    // limit SendNextFrame enforces.
    es.key_interval = 2 * opt_.fps;
    es.cbr = opt_.cbr;
    es.max_frame_bytes = kMaxFramePayload * 9 / 10;
    std::string error;
    source_ = MakePatternSource(
        PatternContent{*page, opt_.channels, opt_.noise, opt_.loop * opt_.fps}, es, &error);
    if (!source_) {
      Warn(error);
      return false;
    }
  }
  StreamFormat format;
  format.mode = static_cast<int8_t>(opt_.mode);
  format.bitrate = static_cast<uint32_t>(opt_.bitrate);
  format.width = static_cast<uint16_t>(settings_.width);
  format.height = static_cast<uint16_t>(settings_.height);
  format.fps = static_cast<int8_t>(opt_.fps);
  // The format packet goes out before any frame, and the stream state changes only once it has
  // been sent.
  if (!SendPacket(BuildStreamFormatPacket(format))) return false;
  selection_ = selection;
  OpenRecording(selection);
  streaming_ = true;
  frame_index_ = 0;
  wait_for_key_ = false;
  // The first frame is due at once, and timestamps restart from frame 0.
  next_due_ = Clock::now();
  return true;
}

void ClientConnection::OpenRecording(int selection) {
  recording_.reset();
  if (opt_.record.empty()) return;
  const std::string path =
      opt_.record + "/conn" + std::to_string(id_) + "-ch" + std::to_string(selection) + ".h264";
  // The file opens in append mode, one per connection id and selection (for example
  // conn3-ch2.h264), so a repeated request adds to the same file.
  recording_.reset(std::fopen(path.c_str(), "ab"));
  if (!recording_) Warn("cannot write " + path + ": " + std::strerror(errno));
}

bool ClientConnection::SendNextFrame() {
  AccessUnit unit;
  std::string error;
  if (!source_->Next(&unit, &error)) {
    Warn(error);
    return false;
  }
  // The timestamp is in milliseconds from the frame index; for example, frame 10 at 25 fps gives
  // 400. The index advances even for skipped units, so timestamps stay on the frame clock.
  const uint32_t ts = static_cast<uint32_t>(frame_index_ * 1000 / opt_.fps);
  ++frame_index_;
  if (unit.data.empty()) return true;
  // After an oversized unit is skipped, later units are dropped until a key frame, since they may
  // refer to the missing picture.
  if (wait_for_key_ && !unit.key) return true;
  wait_for_key_ = false;
  if (unit.data.size() > kMaxFramePayload) {
    Warn("access unit of " + std::to_string(unit.data.size()) +
         " bytes does not fit a packet; skipped up to the next key frame");
    wait_for_key_ = true;
    source_->ForceKeyFrame();
    return true;
  }
  const bool faulty = FaultActive();
  if (faulty && opt_.corrupt) Corrupt(&unit.data);
  // With oversize on, the packet is padded to 4096 bytes beyond kClientMaxPacket.
  const size_t pad_to = faulty && opt_.oversize ? kClientMaxPacket + 4096 : 0;
  const Bytes packet = BuildFramePacket(ts, unit.key, unit.data.data(), unit.data.size(), pad_to);
  const int64_t mono = MonotonicMs();
  if (!SendPacket(packet)) return false;
  // A unit is recorded only after its packet was sent.
  if (recording_) std::fwrite(unit.data.data(), 1, unit.data.size(), recording_.get());
  if (opt_.verbose) {
    sink_->Line("frame ts=" + std::to_string(ts) + " mono=" + std::to_string(mono) +
                " bytes=" + std::to_string(unit.data.size()) + " key=" + (unit.key ? "1" : "0") +
                " channel=" + std::to_string(selection_) + " conn=" + std::to_string(id_));
  }
  return true;
}

void ClientConnection::Corrupt(std::vector<uint8_t>* data) {
  auto next = [this] {
    // An xorshift step with shifts 13, 17 and 5.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
  };
  for (const NalUnit& nal : FindNalUnits(data->data(), data->size())) {
    if (nal.type < kNalSlice || nal.type > kNalIdr) continue;  // keep parameter sets intact
    const size_t first = nal.payload + 2;
    if (first >= nal.end) continue;
    const size_t span = nal.end - first;
    // Each slice gets one hit per 64 bytes after its first two payload bytes, and at least one
    // hit. XOR values run from 1 to 255, so every hit changes its byte.
    const size_t hits = std::max<size_t>(1, span / 64);
    for (size_t i = 0; i < hits; ++i) {
      const uint32_t r = next();
      (*data)[first + r % span] ^= static_cast<uint8_t>(1 + (r >> 24) % 255);
    }
  }
}

bool ClientConnection::SendPacket(Bytes packet) {
  if (stalled_) return true;  // silent: nothing leaves, the connection stays
  if (FaultActive()) {
    // Each length fault fires once, with bad_length taking the first faulty packet when both are
    // set. close_mid_packet sends half the packet, at least one byte, and then ends the
    // connection.
    if (opt_.bad_length && !bad_length_done_) {
      bad_length_done_ = true;
      PutU32BE(packet.data(), *opt_.bad_length);
      sink_->Line("fault bad-length");
    } else if (opt_.zero_length && !zero_length_done_) {
      zero_length_done_ = true;
      PutU32BE(packet.data(), 0);
      sink_->Line("fault zero-length");
    } else if (opt_.close_mid_packet) {
      SendBytes(packet.data(), std::max<size_t>(1, packet.size() / 2));
      sink_->Line("fault close-mid-packet");
      return false;
    }
  }
  return SendBytes(packet.data(), packet.size());
}

bool ClientConnection::SendBytes(const uint8_t* data, size_t size) {
  if (opt_.fragment == 0) return WriteAll(data, size);
  // The packet goes out in chunks of fragment bytes with pauses between them; for example, 1000
  // bytes with a fragment of 400 go out as 400, 400 and 200.
  for (size_t at = 0; at < size; at += opt_.fragment) {
    if (at > 0 && !Pause(opt_.fragment_delay_ms)) return false;
    if (!WriteAll(data + at, std::min(opt_.fragment, size - at))) return false;
  }
  return true;
}

bool ClientConnection::WriteAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // When the socket buffer is full, waits until it is writable or stop is signalled. An error or
    // hang-up on the socket ends the write.
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents) return false;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
  return true;
}

bool ClientConnection::Pause(int ms) {
  if (ms <= 0) return true;
  pollfd fd = {stop_fd_, POLLIN, 0};
  // True only when the full delay passes with nothing on the stop descriptor; a stop or a poll
  // error ends the send.
  return ::poll(&fd, 1, ms) == 0;
}

}  // namespace tolvik::device
