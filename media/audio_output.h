// The sound side the player relies on without playing sound itself: the output
// volume of the sound device as a percentage, and the hooks through which an
// outside audio renderer plugs into the main window (registration by message
// 1158, the wave-done notification 957 handed to its OnWaveDone).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/message_target.h"
#include "protocol/stream_source.h"

namespace tolvik {

// The output volume word of the sound device: the low 16 bits are the left
// channel, the high 16 bits the right channel, each 0..0xFFFF.
class VolumeDevice {
 public:
  virtual ~VolumeDevice() = default;
  virtual bool ReadVolume(uint32_t& word) = 0;
  virtual bool WriteVolume(uint32_t word) = 0;
  // "alsa:<card>:<control>" or "in-process", for the log and diagnostics.
  virtual std::string Describe() const = 0;
};

// An in-process level: what a machine without a sound card uses, and what
// tests use. Starts at full volume in both channels.
class MemoryVolumeDevice final : public VolumeDevice {
 public:
  explicit MemoryVolumeDevice(uint32_t word = 0xFFFFFFFFu) : word_(word) {}
  bool ReadVolume(uint32_t& word) override {
    word = word_.load();
    return true;
  }
  bool WriteVolume(uint32_t word) override {
    word_ = word;
    return true;
  }
  std::string Describe() const override { return "in-process"; }

 private:
  std::atomic<uint32_t> word_;
};

// The playback volume of a mixer control of an ALSA card ("default": the
// default card), "Master" when it exists, else "PCM". Null when there is no
// such card or control, or when ALSA was not available at build time.
std::unique_ptr<VolumeDevice> OpenAlsaVolumeDevice(const std::string& card = "default");

// The process-wide device: created on first use, ALSA when it opens, else an
// in-process level. Tests replace it.
VolumeDevice& GetVolumeDevice();
void SetVolumeDevice(std::unique_ptr<VolumeDevice> device);

// Percent of the left channel: left × 100 / 65535, truncated. 0 when the
// device cannot be read.
int GetVolume();
// v = percent × 65535 / 100, truncated, into both channels; returns GetVolume().
// Percentages are limited to 0..100 so that v always fits its 16-bit channel.
int SetVolume(int percent);

// The device volume as the stream sources' GetVolume and SetVolume see it.
class DeviceOutputVolume final : public OutputVolume {
 public:
  int Get() override { return GetVolume(); }
  void Set(int percent) override { SetVolume(percent); }
};
// Makes every stream source use the device volume (SetOutputVolume).
void InstallDeviceOutputVolume();

// Message numbers of the renderer hooks.
constexpr uint32_t kWaveOutDoneMessage = 957;  // the wave device played a buffer
constexpr uint32_t kRegisterAudioRendererMessage = kWmUser + 134;  // 1158

// An outside audio renderer as the main window sees it.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  // Called for every wave-done notification with the message's parameters.
  virtual void OnWaveDone(WParam wParam, LParam lParam) = 0;
};

// What the main window keeps for the renderer: it answers message 1158 (the
// renderer object in wParam) and message 957 (wave done) on the user-interface
// thread. The renderer is not owned.
class AudioRendererHook {
 public:
  // Message 1158: remembers the renderer that wParam points to (0 forgets it). Returns 1.
  LParam OnRegisterRenderer(WParam wParam);
  // Message 957: hands the parameters to the renderer's OnWaveDone. An
  // exception it throws becomes the log line "OnWaveDone Exception" (with the
  // exception's text when it has one) and unregisters the renderer; a crash
  // is a crash. Without a renderer nothing happens. Returns 1.
  LParam OnWaveDone(WParam wParam, LParam lParam);
  AudioRenderer* Renderer() const { return renderer_; }

 private:
  AudioRenderer* renderer_ = nullptr;
};

}  // namespace tolvik
