#include "desktop/dialog_hooks.h"

#include <memory>

#include "desktop/about_dialog.h"
#include "desktop/camera_dialog.h"
#include "desktop/preferences_dialog.h"
#include "desktop/snapshot_dialog.h"
#include "shell/status_texts.h"

namespace tolvik {

DesktopHooks DialogDesktopHooks(SettingsStore& store, PipelineMaker testMaker) {
  // One test hub for every camera dialog: a dialog closed during a test
  // leaves the stream to the hub's thread, and the hub goes with the hooks.
  std::shared_ptr<StreamHub> testHub = MakeCameraTestHub(std::move(testMaker));
  DesktopHooks hooks;
  hooks.editCamera = [testHub](QWidget* parent,
                               const ServerRecord* existing) -> std::optional<ServerRecord> {
    return existing ? EditCamera(*testHub, *existing, parent, IsEnglish())
                    : AddCamera(*testHub, parent, IsEnglish());
  };
  hooks.preferences = [&store](QWidget* parent) { EditPreferences(store, parent); };
  hooks.about = [](QWidget* parent) { ShowAbout(parent); };
  hooks.snapshotTaken = [](QWidget* parent, const std::string& path, const QString& failure) {
    if (parent) ShowSnapshotFeedback(parent, path, failure, IsEnglish());
  };
  return hooks;
}

}  // namespace tolvik
