// The process-wide record through which window, sessions and player view share
// the facts of the screen, the language and the last stream description. What
// belongs to one stream (its decoder, clock, picture size and the consumer of
// its pictures) lives in that stream's pipeline, not here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "platform/message_target.h"

namespace tolvik {

struct PlayerContext {
  // Single words shared between threads without a lock; a reader may see the
  // width of one picture with the height of the next.
  std::atomic<double> frameRate{0.0};
  std::atomic<int8_t> streamMode{0};
  std::atomic<uint32_t> bitRateReceived{0};
  std::atomic<uint32_t> bitRate{0};
  std::atomic<uint32_t> audioCodec{0};
  std::atomic<uint32_t> audioSampleRate{0};
  std::atomic<uint32_t> bufferLength{0};
  std::atomic<uint32_t> frameTarget{0};
  std::atomic<uint32_t> byteTarget{0};
  std::atomic<uint32_t> presetByteTarget{0};
  std::atomic<uint8_t> fullScreen{0};
  std::atomic<uint32_t> languageId{0};
  std::atomic<uint8_t> uiVariant{0};

  // "eventStopped", "eventAudioStopped", "eventAudio", "eventReadStopped",
  // "eventBufferEmpty" (a mutex on the handheld: an auto-reset event stands
  // for it) and "eventNextFrame". Only "eventAudio" starts signalled.
  std::shared_ptr<Event> eventStopped;
  std::shared_ptr<Event> eventAudioStopped;
  std::shared_ptr<Event> eventAudio;
  std::shared_ptr<Event> eventReadStopped;
  std::shared_ptr<Event> eventBufferEmpty;
  std::shared_ptr<Event> eventNextFrame;

  std::atomic<MessageTarget*> mainWindow{nullptr};
  void* moduleInstance = nullptr;
  std::u16string currentStreamAddress;  // at most 400 characters; stays empty
  std::u16string titleText;             // stays empty
  std::u16string programDirectory;
};

constexpr size_t kContextTextCapacity = 400;

// The process-wide context, created zero-filled on first call.
PlayerContext& GetPlayerContext();

// Called once by the main window's creation, before any stream exists.
void InitPlayerContext(MessageTarget* mainWindow, void* moduleInstance);

}  // namespace tolvik
