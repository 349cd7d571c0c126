/*
 * Holds the process-wide PlayerContext and fills it at start-up: it opens the named events and
 * records the main window and module instance. It also points the settings functions at the
 * configured key and fills in the program folder.
 */
#include "shell/player_context.h"

#include "shell/config.h"
#include "shell/settings.h"

namespace tolvik {

PlayerContext& GetPlayerContext() {
  // Created on the first call and shared by every caller for the life of the process.
  static PlayerContext context;
  return context;
}

void InitPlayerContext(MessageTarget* mainWindow, void* moduleInstance) {
  PlayerContext& context = GetPlayerContext();
  // Going by the header's notes, the first flag is true for every event but eventBufferEmpty
  // (auto-reset) and the second only for eventAudio (starts signalled).
  context.eventStopped = OpenNamedEvent("eventStopped", true, false);
  context.eventAudioStopped = OpenNamedEvent("eventAudioStopped", true, false);
  context.eventAudio = OpenNamedEvent("eventAudio", true, true);
  context.eventReadStopped = OpenNamedEvent("eventReadStopped", true, false);
  context.eventBufferEmpty = OpenNamedEvent("eventBufferEmpty", false, false);
  context.eventNextFrame = OpenNamedEvent("eventNextFrame", true, false);
  context.currentStreamAddress.clear();
  context.titleText.clear();
  context.mainWindow = mainWindow;
  context.moduleInstance = moduleInstance;
  SetSettingsKey(GetAppConfig().regkey);
  GetProgramDirectory(context.programDirectory);
}

}  // namespace tolvik
