// The interface through which the player view drives a playable source, and
// the session states it reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tolvik {

enum SessionState : int32_t {
  kStatePlaying = 1,
  kStatePaused = 2,  // tested by the player view; a device session never takes it
  kStateConnecting = 3,
  kStateStopped = 7,
  kStateStopping = 8,
  kStateLoginFailed = 16,
  kStateConnectionLost = 17,
  kStateBadUser = 18,
  kStateUnsupportedDevice = 19,
};

// Output volume of the sound device, in percent. Whoever owns the sound side
// installs one; without it a process-wide value is kept.
class OutputVolume {
 public:
  virtual ~OutputVolume() = default;
  virtual int Get() = 0;
  virtual void Set(int percent) = 0;
};
void SetOutputVolume(OutputVolume* volume);

class StreamSource {
 public:
  StreamSource() = default;
  virtual ~StreamSource() = default;
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  // Opens a stream address; the result is the source's own.
  virtual int OpenUrl(const std::u16string& address) = 0;
  // Opens the source again after a stop (the two numbers are unused).
  virtual int Open(int, int) { return 0; }
  // Pause is asked only while playing, Resume only while paused; a live
  // source has nothing to pause, so both do nothing unless a source says so.
  virtual void Pause() {}
  virtual void Resume() {}
  // A command for the source, sent through the view's job thread.
  virtual void RunCommand(int /*argument*/) {}
  // Play position in milliseconds.
  virtual int32_t GetPosition() { return 0; }
  virtual void Close() {}
  virtual void StopIfRunning() {}
  virtual void Stop() = 0;
  // The source's current connection attempt still runs (connecting or
  // playing); false once it ended (failed, refused, lost, stopped) and before
  // it started. A supervisor makes the next attempt when it is false.
  virtual bool AttemptRunning() {
    const int32_t now = GetState();
    return now != 0 && now != kStateStopped && now != kStateLoginFailed &&
           now != kStateBadUser && now != kStateUnsupportedDevice;
  }
  virtual int GetVolume();
  virtual int SetVolume(int percent);
  // The status text (GBK bytes) for the status line.
  virtual std::string GetStatusText();
  // The last status text the source set, without acting on its state (GBK).
  std::string LastStatusText() { return StatusCopy(); }
  virtual int GetBufferPercent() { return 100; }
  virtual int GetBitRate() { return 0; }
  // Source-specific commands; the result is 0.
  virtual int Control(int, int, int) { return 0; }

  // The SessionState; written by the source's own threads, read by anyone.
  int32_t GetState() const { return state.load(); }
  std::atomic<int32_t> state{0};
  // A value the player view keeps with the source after opening.
  std::atomic<int32_t> viewValue{0};

 protected:
  void SetStatus(std::string text);
  std::string StatusCopy();

 private:
  std::mutex statusMutex_;
  std::string status_;
};

}  // namespace tolvik
