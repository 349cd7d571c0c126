/*
 * Runs one device connection on a session thread and manages its lifetime. Connect and OpenUrl
 * take lifeMutex_, close any earlier run, copy the login fields, set up the socket and start the
 * thread. Run then connects, sends the login packet and then the live request, pauses, and hands
 * over to ReceiveLoop. Close and Stop interrupt the socket, wait for the thread, end the sink's
 * stream and reset the per-connection counters. GetStatusText is polled: it reconnects a lost
 * stream, and on a refused login or a foreign device it starts a detached stopper thread, which
 * the destructor waits for before tearing anything down.
 */
#include "protocol/device_session.h"

#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/stream_address.h"
#include "shell/diagnostic_log.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

constexpr size_t kMaxCredentialBytes = 19;

std::string Text(StatusText entry) { return ::tolvik::GetStatusText(entry); }

// Cuts by byte count. For example, a 26-character user name with max 19 keeps its first 19 bytes.
std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

DeviceSession::DeviceSession(StreamSink& sink)
    : DeviceSession(sink, std::make_unique<TcpSocket>()) {}

DeviceSession::DeviceSession(StreamSink& sink, std::unique_ptr<TcpSocket> socket)
    : sink_(sink),
      socketOwner_(std::move(socket)),
      socket_(*socketOwner_),
      receiveBuffer_(new uint8_t[kReceiveBufferSize]()) {}

// Stopper threads call StopIfRunning on this object, so they must all finish before any member is
// destroyed. This wait takes only stopperMutex_, because each stopper needs lifeMutex_ to finish.
DeviceSession::~DeviceSession() {
  {
    std::unique_lock<std::mutex> guard(stopperMutex_);
    stopperDone_.wait(guard, [this] { return stoppers_ == 0; });
  }
  std::lock_guard<std::mutex> guard(lifeMutex_);
  if (IsRunning()) {
    RequestStop();
    socket_.Interrupt();
  }
  WaitForExit();
  socket_.Close();
  sink_.PushEnd();
  SetStatus(Text(StatusText::kStopped));
}

int DeviceSession::Connect() { return ConnectTo(GetCurrentLoginSettings(), GetSelectedChannel()); }

int DeviceSession::ConnectTo(const ServerRecord& login, int32_t channel) {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  return ConnectLocked(login, channel);
}

// The caller holds lifeMutex_. CloseLocked runs first so the old thread has ended before the
// fields it reads are overwritten. The thread is started even when socket_.Init refuses the
// parameters; Init's result is what is returned.
int DeviceSession::ConnectLocked(const ServerRecord& login, int32_t channel) {
  CloseLocked();
  host_ = Cut(WideToAnsi(login.server), kMaxHostBytes);
  int64_t port = LeadingNumber(WideToAnsi(login.port));
  port_ = static_cast<int>(port);
  user_ = Cut(WideToAnsi(login.user), kMaxCredentialBytes);
  password_ = Cut(WideToAnsi(login.password), kMaxCredentialBytes);
  sourceNumber_ = 1;
  channel_ = channel;
  state.store(kStateConnecting);
  SetStatus(Text(StatusText::kConnecting));
  DebugTrace("连接服务器....");
  int result = socket_.Init(host_, port_, kSocketStream);
  DebugTrace("登陆....");
  // This clears any interrupt left on the socket by the close of the previous run before the new
  // thread starts waiting on it.
  socket_.ClearInterrupt();
  Start();
  return result;
}

// A failure at any step only changes the status text and leaves state at connecting. Only
// ReceiveLoop moves the state on.
int DeviceSession::Run() {
  state.store(kStateConnecting);
  SetStatus(Text(StatusText::kConnecting));
  DebugTrace("连接服务器....");
  socket_.Close();
  if (!socket_.Connect()) {
    SetStatus(Text(StatusText::kFailConnect));
    DebugTrace("连接服务器失败....");
  } else {
    SetStatus(Text(StatusText::kLogining));
    DebugTrace("请求登陆");
    std::vector<uint8_t> login = BuildLoginPacket(user_, password_, sourceNumber_, channel_);
    if (!socket_.SendPacket(static_cast<int>(login.size()), login.data())) {
      SetStatus(Text(StatusText::kOffline));
    } else {
      std::vector<uint8_t> live = BuildLiveRequestPacket(sourceNumber_, channel_);
      if (socket_.SendPacket(static_cast<int>(live.size()), live.data())) {
        DebugTrace("发送请求实时图像命令包成功....");
      }
      PauseUnlessStopped(500);
      ReceiveLoop();
    }
  }
  socket_.Close();
  // The short sleep happens only when the thread ended by itself, not when a stop was requested.
  if (!StopRequested()) SleepMs(100);
  return 0;
}

void DeviceSession::PauseUnlessStopped(int ms) {
  // Every stop request from another thread also interrupts the socket.
  if (!StopRequested()) socket_.PauseUnlessInterrupted(ms);
}

int DeviceSession::OpenUrl(const std::u16string& address) {
  StreamAddress parsed;
  // An unusable address returns 99 before the lock is taken, so a running session is left
  // untouched.
  if (!SplitStreamAddress(address, &parsed)) return kOpenUrlUnusable;
  std::lock_guard<std::mutex> guard(lifeMutex_);
  CloseLocked();
  host_ = parsed.host;
  port_ = parsed.port;
  sourceNumber_ = parsed.sourceNumber;
  channel_ = parsed.channel;
  // ConnectLocked overwrites host_, port_, sourceNumber_ (with 1) and channel_ from the current
  // login settings, so the parsed values set above do not reach the connection.
  return ConnectLocked(GetCurrentLoginSettings(), GetSelectedChannel());
}

void DeviceSession::Close() {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  CloseLocked();
}

// This polls every 5 ms for up to kCloseWaitMs (3000 ms) and logs a warning if the thread is still
// running. It then ends the sink's stream on every close, including the close at the start of each
// connect, and resets the counters and device check for the next connection.
void DeviceSession::CloseLocked() {
  if (IsRunning()) {
    RequestStop();
    socket_.Interrupt();
    int64_t deadline = MonotonicMs() + kCloseWaitMs;
    while (IsRunning() && MonotonicMs() < deadline) SleepMs(5);
    if (IsRunning()) {
      GetLog().LogWrite(kLogWarning, "session thread did not end in time");
    }
  }
  WaitForExit();
  socket_.Close();
  sink_.PushEnd();
  mediaBytes_ = 0;
  mediaRecords_ = 0;
  bitRate_.store(0);
  deviceValid_.store(true);
  timeoutCount_.store(0);
}

void DeviceSession::StopLocked() {
  state.store(kStateStopping);
  CloseLocked();
  state.store(kStateStopped);
  SetStatus(Text(StatusText::kStopped));
}

void DeviceSession::Stop() {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  StopLocked();
}

void DeviceSession::StopIfRunning() {
  std::lock_guard<std::mutex> guard(lifeMutex_);
  // The check skips a stop that is already in progress, for example a stopper thread that starts
  // after the user has already stopped.
  if (state.load() != kStateStopping) StopLocked();
}

void DeviceSession::StartStopper() {
  {
    std::lock_guard<std::mutex> guard(stopperMutex_);
    // The count is raised before the thread exists, so the destructor cannot miss a stopper that
    // has not started yet.
    ++stoppers_;
  }
  std::thread([this] {
    StopIfRunning();
    std::lock_guard<std::mutex> guard(stopperMutex_);
    --stoppers_;
    stopperDone_.notify_all();
  }).detach();
}

std::string DeviceSession::GetStatusText() {
  // The text is taken before a reconnect or a stopper thread can move on, so
  // the poll shows what it set.
  auto setAndStop = [this](StatusText entry) {
    std::string text = Text(entry);
    SetStatus(text);
    StartStopper();
    return text;
  };
  switch (state.load()) {
    case kStatePlaying:
      SetStatus(Text(StatusText::kPlaying));
      break;
    case kStateStopping:
      SetStatus(Text(StatusText::kStopping));
      break;
    case kStateConnectionLost:
      // Connect blocks on lifeMutex_ until the old thread is closed and the new one is started.
      Connect();
      return Text(StatusText::kConnecting);
    case kStateUnsupportedDevice:
      return setAndStop(StatusText::kInvalidDevice);
    case kStateLoginFailed:
      return setAndStop(StatusText::kLoginFailed);
    case kStateBadUser:
      return setAndStop(StatusText::kInvalidUser);
    default:
      break;
  }
  return StatusCopy();
}

// Only command kControlPtz (1002) sends anything. The channel is read from the current selection,
// not from channel_. The send result is ignored, and 0 is always returned.
int DeviceSession::Control(int command, int argument1, int) {
  if (command != kControlPtz) return 0;
  DebugTrace("SendPTZRequest Controlcode is %d", argument1);
  std::vector<uint8_t> packet = BuildPtzPacket(GetSelectedChannel(), argument1);
  socket_.SendPacket(static_cast<int>(packet.size()), packet.data());
  return 0;
}

}  // namespace tolvik
