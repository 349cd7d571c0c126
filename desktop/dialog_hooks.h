// The desktop windows' hooks (DesktopHooks) over the real dialogs: the camera
// dialog (its Test on a test hub of its own, made here and kept as long as
// the hooks), preferences over the settings store, About, and the snapshot
// message. Every dialog opens in the current language.
#pragma once

#include "desktop/desktop_hooks.h"
#include "platform/settings_store.h"
#include "stream/stream_key.h"

namespace tolvik {

// `store` must outlive the hooks; `testMaker`: what the camera dialog's Test
// plays (tests hand in a fake camera).
DesktopHooks DialogDesktopHooks(SettingsStore& store, PipelineMaker testMaker = LoginPipelines());

}  // namespace tolvik
