// The process-wide dialog system: the in-memory one until another is set.
// Apart from the dialog interface, so that the interface does not depend on
// one of its implementations.
#include <memory>
#include <mutex>

#include "platform/dialog.h"
#include "platform/dialog_memory.h"

namespace tolvik {
namespace {
std::unique_ptr<DialogSystem>& SystemSlot() {
  static std::unique_ptr<DialogSystem> system;
  return system;
}
std::mutex& SystemMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

DialogSystem& GetDialogSystem() {
  std::lock_guard<std::mutex> guard(SystemMutex());
  if (!SystemSlot()) SystemSlot() = std::make_unique<MemoryDialogSystem>();
  return *SystemSlot();
}

void SetDialogSystem(std::unique_ptr<DialogSystem> system) {
  std::lock_guard<std::mutex> guard(SystemMutex());
  SystemSlot() = std::move(system);
}

}  // namespace tolvik
