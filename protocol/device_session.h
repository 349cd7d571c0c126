// One connection to a device server: connects, logs in, asks for the live
// stream of the selected channel, receives it on its own session thread and
// pushes the stream's description, frames and end into its stream sink (the
// pipeline, which decides when to play), sends PTZ commands, and keeps the
// session state and status text that the player view polls.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/stream_sink.h"
#include "protocol/stream_source.h"
#include "protocol/stream_types.h"
#include "protocol/tcp_socket.h"
#include "protocol/wire_format.h"
#include "shell/session_settings.h"
#include "shell/worker_thread.h"

namespace tolvik {

constexpr int kControlPtz = 1002;
constexpr int kOpenUrlUnusable = 99;
constexpr size_t kReceiveBufferSize = 262144;
constexpr int kMaxDemuxPacket = 65536;
constexpr int kCloseWaitMs = 3000;
constexpr int kReadableWaitSeconds = 8;
constexpr int kMaxReceiveTimeouts = 2;  // a third silent wait ends the loop

class DeviceSession : public WorkerThread, public StreamSource {
 public:
  // `sink` takes the stream and must outlive the session.
  explicit DeviceSession(StreamSink& sink);
  // The same over another socket (a fake one in tests and fuzzing).
  DeviceSession(StreamSink& sink, std::unique_ptr<TcpSocket> socket);
  ~DeviceSession() override;

  // StreamSource.
  int OpenUrl(const std::u16string& address) override;
  int Open(int, int) override { return Connect(); }
  void Close() override;
  void StopIfRunning() override;
  void Stop() override;
  std::string GetStatusText() override;
  int GetBitRate() override { return bitRate_.load(); }
  int Control(int command, int argument1, int argument2) override;
  // The session thread runs (connecting, logging in or receiving).
  bool AttemptRunning() override { return IsRunning() != 0; }

  // Stops any previous connection, takes the current login settings and the
  // selected channel, and starts the session thread; returns 1 (0 when the
  // socket parameters were refused).
  virtual int Connect();
  // The same with the given login and channel selection instead of the
  // current ones.
  int ConnectTo(const ServerRecord& login, int32_t channel);

  // Session thread body: connect, log in, request the stream, receive.
  int Run() override;

  // Receive side; run on the session thread (public for tests and benchmarks).
  void ReceiveLoop();
  // One complete packet, walked once: the login results met before the
  // first stream record are applied; from that record on every record is
  // demultiplexed as OwspdataDumux would.
  void PutPacketToQueueOwspEx(const uint8_t* packet, int length);
  // Demultiplexes every record of one complete packet.
  void OwspdataDumux(const uint8_t* packet, int length);
  TcpSocket& Socket() { return socket_; }
  SystemPacket GetSystemPacket() const { return systemPacket_; }
  bool DeviceValid() const { return deviceValid_.load(); }
  int TimeoutCount() const { return timeoutCount_.load(); }
  // What the last Connect took from the settings.
  std::string HostText() const { return host_; }
  int PortNumber() const { return port_; }
  std::string UserText() const { return user_; }
  std::string PasswordText() const { return password_; }
  int32_t ChannelSelection() const { return channel_; }
  uint32_t SourceNumber() const { return sourceNumber_; }

 private:
  int ConnectLocked(const ServerRecord& login, int32_t channel);
  void CloseLocked();
  void StopLocked();
  void StartStopper();
  void ApplyLoginResult(const TlvRecord& record);
  void ApplyStreamFormat(const TlvRecord& record);
  void AppendFrame(const TlvRecord& record, uint32_t timeStamp, bool dropsBacklog);
  // The demultiplexer's start on a packet: false when the packet is dropped
  // (too long, or the device failed its identity check).
  bool BeginDemux(int length);
  // One record of the demultiplexer; `timeStamp` is the packet's frame stamp.
  void DemuxRecord(const TlvRecord& record, uint32_t* timeStamp);
  // Waits up to `ms` unless a stop is requested.
  void PauseUnlessStopped(int ms);

  StreamSink& sink_;
  std::unique_ptr<TcpSocket> socketOwner_;
  TcpSocket& socket_;
  std::unique_ptr<uint8_t[]> receiveBuffer_;

  // Serialises Connect, Close and Stop between the opening thread, the
  // user-interface thread and stopper threads.
  std::mutex lifeMutex_;
  // Stopper threads still running; the destructor waits for them.
  std::mutex stopperMutex_;
  std::condition_variable stopperDone_;
  int stoppers_ = 0;

  SystemPacket systemPacket_;
  std::string host_;
  uint32_t sourceNumber_ = 1;
  int32_t channel_ = 0;
  int port_ = 0;
  std::string user_;
  std::string password_;
  int64_t mediaBytes_ = 0;
  int32_t mediaRecords_ = 0;
  std::atomic<int32_t> bitRate_{0};
  std::atomic<bool> deviceValid_{true};
  std::atomic<int32_t> timeoutCount_{0};
};

}  // namespace tolvik
