// The process-wide record through which the window and the player view share
// the facts of the screen (the full-screen flag), the named events, the main
// window and the program's folder. Nothing of a stream lives here: its
// description, decoder, clock, picture size and the consumer of its pictures
// belong to that stream's pipeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "platform/message_target.h"

namespace tolvik {

struct PlayerContext {
  // Written by the window thread only; the presenter gets its own copy
  // (VideoPresenter::SetFullScreen) and never reads this one.
  std::atomic<uint8_t> fullScreen{0};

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
