/*
 * Reads and sets the sound device's output volume as a percentage through one process-wide
 * VolumeDevice, and forwards the wave-done notification to a registered audio renderer.
 * GetVolumeDevice creates the device on first use under a mutex, trying an ALSA mixer control and
 * falling back to an in-process level; SetVolumeDevice replaces it. GetVolume and SetVolume
 * convert between percent and the word of two 16-bit channels. The ALSA device maps that word onto
 * the control's own range on every call, opening the mixer afresh each time.
 */
#include "media/audio_output.h"

#include <exception>
#include <mutex>
#include <string>

#include "shell/diagnostic_log.h"

#ifdef TOLVIK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace tolvik {
namespace {

// Largest level of one channel in the volume word, and the mask for the left channel.
constexpr uint32_t kChannelMax = 0xFFFF;

// Function-local statics, built on first call rather than at program start.
std::mutex& DeviceMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unique_ptr<VolumeDevice>& DeviceSlot() {
  static std::unique_ptr<VolumeDevice> device;
  return device;
}

#ifdef TOLVIK_HAVE_ALSA
// ALSA reports a missing card on stderr by default; the caller falls back
// quietly instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// One mixer element, opened per call: the volume keeps no state of its own
// and another program may change it in between.
class AlsaVolumeDevice final : public VolumeDevice {
 public:
  AlsaVolumeDevice(std::string card, std::string control)
      : card_(std::move(card)), control_(std::move(control)) {}

  bool ReadVolume(uint32_t& word) override {
    Mixer mixer;
    snd_mixer_elem_t* elem = mixer.Open(card_, control_);
    long min = 0, max = 0, left = 0, right = 0;
    if (!elem || snd_mixer_selem_get_playback_volume_range(elem, &min, &max) < 0 || max <= min)
      return false;
    if (snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0)
      return false;
    // A mono control, or one whose right channel can't be read, reports the left level for both
    // channels.
    if (snd_mixer_selem_is_playback_mono(elem) ||
        snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) {
      right = left;
    }
    word = ToLevel(left, min, max) | (ToLevel(right, min, max) << 16);
    return true;
  }

  bool WriteVolume(uint32_t word) override {
    Mixer mixer;
    snd_mixer_elem_t* elem = mixer.Open(card_, control_);
    long min = 0, max = 0;
    if (!elem || snd_mixer_selem_get_playback_volume_range(elem, &min, &max) < 0 || max <= min)
      return false;
    long left = FromLevel(word & kChannelMax, min, max);
    long right = FromLevel(word >> 16, min, max);
    // A mono control has a single level, taken from the left half of the word.
    if (snd_mixer_selem_is_playback_mono(elem)) {
      return snd_mixer_selem_set_playback_volume_all(elem, left) >= 0;
    }
    return snd_mixer_selem_set_playback_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, left) >= 0 &&
           snd_mixer_selem_set_playback_volume(elem, SND_MIXER_SCHN_FRONT_RIGHT, right) >= 0;
  }

  std::string Describe() const override { return "alsa:" + card_ + ":" + control_; }

  // An open mixer with the control found, closed on destruction.
  class Mixer {
   public:
    ~Mixer() {
      if (handle_) snd_mixer_close(handle_);
    }
    snd_mixer_elem_t* Open(const std::string& card, const std::string& control) {
      static std::once_flag quiet;
      // The quiet handler is installed once per process, before the first mixer is opened.
      std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
      if (snd_mixer_open(&handle_, 0) < 0) {
        handle_ = nullptr;
        return nullptr;
      }
      // On failure here handle_ is already open and the destructor closes it.
      if (snd_mixer_attach(handle_, card.c_str()) < 0 ||
          snd_mixer_selem_register(handle_, nullptr, nullptr) < 0 || snd_mixer_load(handle_) < 0) {
        return nullptr;
      }
      snd_mixer_selem_id_t* id = nullptr;
      snd_mixer_selem_id_alloca(&id);
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_selem_id_set_name(id, control.c_str());
      snd_mixer_elem_t* elem = snd_mixer_find_selem(handle_, id);
      if (!elem || !snd_mixer_selem_has_playback_volume(elem)) return nullptr;
      return elem;
    }

   private:
    snd_mixer_t* handle_ = nullptr;
  };

 private:
  // Rounded both ways so that a value written reads back as close as the
  // control's resolution allows.
  static uint32_t ToLevel(long value, long min, long max) {
    // With min 0 and max 100, a value of 50 gives (50 × 65535 + 50) / 100 = 32768, and
    // FromLevel(32768) gives (3276800 + 32767) / 65535 = 50, so the level comes back unchanged.
    if (value <= min) return 0;
    if (value >= max) return kChannelMax;
    return static_cast<uint32_t>(
        ((value - min) * static_cast<long long>(kChannelMax) + (max - min) / 2) / (max - min));
  }
  static long FromLevel(uint32_t level, long min, long max) {
    return min + static_cast<long>((static_cast<long long>(level) * (max - min) + kChannelMax / 2) /
                                   kChannelMax);
  }

  std::string card_;
  std::string control_;
};
#endif

}  // namespace

std::unique_ptr<VolumeDevice> OpenAlsaVolumeDevice(const std::string& card) {
#ifdef TOLVIK_HAVE_ALSA
  // Each probe uses a temporary mixer, closed at the end of its iteration; the device returned
  // reopens the control on every read and write.
  for (const char* control : {"Master", "PCM"}) {
    AlsaVolumeDevice::Mixer mixer;
    if (mixer.Open(card, control)) return std::make_unique<AlsaVolumeDevice>(card, control);
  }
#else
  (void)card;
#endif
  return nullptr;
}

VolumeDevice& GetVolumeDevice() {
  std::lock_guard<std::mutex> guard(DeviceMutex());
  std::unique_ptr<VolumeDevice>& device = DeviceSlot();
  // With the in-process fallback this never returns without a device; the lock is held across
  // creation so two first callers create only one.
  if (!device) {
    device = OpenAlsaVolumeDevice();
    if (!device) device = std::make_unique<MemoryVolumeDevice>();
  }
  return *device;
}

void SetVolumeDevice(std::unique_ptr<VolumeDevice> device) {
  std::lock_guard<std::mutex> guard(DeviceMutex());
  DeviceSlot() = std::move(device);
}

int GetVolume() {
  uint32_t word = 0;
  if (!GetVolumeDevice().ReadVolume(word)) return 0;
  // Left channel only: the word 0x8000 gives 32768 × 100 / 65535 = 50.
  return static_cast<int>((word & kChannelMax) * 100 / kChannelMax);
}

int SetVolume(int percent) {
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  // After clamping, level is at most 65535, so the left copy never overlaps the right; 50 gives
  // 32767, which reads back as 49.
  uint32_t level = static_cast<uint32_t>(percent) * kChannelMax / 100;
  GetVolumeDevice().WriteVolume(level | (level << 16));
  return GetVolume();
}

void InstallDeviceOutputVolume() {
  // Static, so the object handed to SetOutputVolume lives until the program exits.
  static DeviceOutputVolume volume;
  SetOutputVolume(&volume);
}

LParam AudioRendererHook::OnRegisterRenderer(WParam wParam) {
  // wParam carries the renderer pointer itself; 0 yields null and unregisters.
  renderer_ = reinterpret_cast<AudioRenderer*>(wParam);
  return 1;
}

LParam AudioRendererHook::OnWaveDone(WParam wParam, LParam lParam) {
  if (!renderer_) return 1;
  // Only exceptions are caught: after one the renderer's state is unknown, so
  // it is forgotten until it registers again. A crash inside it is not caught.
  try {
    renderer_->OnWaveDone(wParam, lParam);
  } catch (const std::exception& error) {
    GetLog().LogWrite(kLogMessage, std::string("OnWaveDone Exception: ") + error.what());
    renderer_ = nullptr;
  } catch (...) {
    GetLog().LogWrite(kLogMessage, "OnWaveDone Exception");
    renderer_ = nullptr;
  }
  return 1;
}

}  // namespace tolvik
