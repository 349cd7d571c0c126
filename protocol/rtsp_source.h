// A StreamSource for RTSP cameras: opens the address on its own thread (RTSP
// over TCP unless asked for UDP; the first frame handed on is the first key
// frame), pushes the stream description and every video frame into its
// stream sink (the end when it is destroyed), and reconnects after a lost or
// refused connection with a back-off of 1, 2, 4 ... 30 s, for as long as it lives
// (or, with RtspOptions::retry off, makes one attempt and ends: its owner
// retries). Wrong credentials and a codec the player cannot decode end the attempts.
// The status texts and states are the device session's. Passwords never
// reach the log: addresses are written with "***" in their place.
//
// Created and destroyed on one thread (the player view's job thread);
// GetState and GetStatusText may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "protocol/byte_rate_meter.h"
#include "protocol/stream_sink.h"
#include "protocol/stream_source.h"

typedef struct _GstSample GstSample;

namespace tolvik {

struct GstAttempt;

enum class StreamFailure { kNone, kUnreachable, kRefused, kUnsupported, kLost };

// Where to connect on one attempt: an address, or why there is none (an
// ONVIF camera that cannot be asked, for instance).
struct StreamTarget {
  std::string address;  // with credentials inside, when it needs them
  StreamFailure failure = StreamFailure::kNone;
  std::string detail;  // for the log; no password inside
  // Called on the source's thread once the stream plays, before its first
  // frame is read (an ONVIF camera is asked for a key frame then).
  std::function<void()> playing;
  // Called on the source's thread when RTP packets were found lost, at most
  // once a second (an ONVIF camera is asked for a key frame then, so that
  // the pictures are whole again after one round trip).
  std::function<void()> lossSeen;
};
using StreamResolver = std::function<StreamTarget()>;

// The RTSP and RTP client underneath. GStreamer's hands a frame on as soon as
// its last packet (the RTP marker bit) arrives, with its own presentation
// time, and reports every lost packet; libavformat's hands a frame on only
// when the next one begins and says nothing about losses.
enum class RtspClient { kGStreamer, kLibav };

struct RtspOptions {
  RtspClient client = RtspClient::kGStreamer;
  bool udp = false;
  // Try again after a failed or lost attempt; off: one attempt, then the
  // thread ends (AttemptRunning turns false) with the attempt's state.
  bool retry = true;
  int timeout_ms = 5000;  // connect, and the longest silence before reconnecting
  int max_backoff_s = 30;
  int first_backoff_ms = 1000;  // tests shorten it
};

class RtspSource : public StreamSource {
 public:
  // resolve is called on the source's thread before every attempt. `sink`
  // takes the stream and must outlive the source.
  RtspSource(StreamSink& sink, StreamResolver resolve, RtspOptions options);
  // Stops the thread and waits for it.
  ~RtspSource() override;

  // StreamSource. OpenUrl starts the thread (the address argument is unused:
  // the resolver says where to go); 1 when started.
  int OpenUrl(const std::u16string& address) override;
  void Stop() override;
  void StopIfRunning() override { Stop(); }
  // kbit/s of the packets received in the last second or so.
  int GetBitRate() override { return bitRate_.KbitPerSecond(); }
  // True from OpenUrl until the thread has made its last attempt.
  bool AttemptRunning() override { return running_.load(); }

  // Frames handed on since the start (all attempts).
  int64_t FrameCount() const { return frames_sent_.load(); }
  StreamFailure LastFailure() const { return last_failure_.load(); }
  // RTP packets found missing since the start (all attempts; GStreamer only).
  int64_t LostPackets() const { return lost_packets_.load(); }

 private:
  void Run();
  StreamFailure PlayOnce(const StreamTarget& target, std::string* detail);
  // One attempt through each client (rtsp_source_gst.cpp, rtsp_source_av.cpp).
  StreamFailure PlayOnceGStreamer(const StreamTarget& target, std::string* detail);
  StreamFailure PlayOnceLibav(const StreamTarget& target, std::string* detail);
  // Hands one frame on and marks the source playing.
  void HandOn(const StreamPacket& packet);
  // One access unit from GStreamer's appsink (the description first).
  void HandOnSample(GstAttempt& attempt, GstSample* sample);
  void Report(StreamFailure failure, const std::string& detail);
  bool WaitBeforeRetry(int ms);  // false when stopping

  StreamSink& sink_;
  StreamResolver resolve_;
  RtspOptions options_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::atomic<int64_t> frames_sent_{0};
  std::atomic<int64_t> lost_packets_{0};
  ByteRateMeter bitRate_;  // source thread adds, any thread reads
  std::atomic<StreamFailure> last_failure_{StreamFailure::kNone};
};

}  // namespace tolvik
