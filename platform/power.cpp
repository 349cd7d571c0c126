#include "platform/power.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace tolvik {
namespace {

class BacklightPower final : public PowerControl {
 public:
  explicit BacklightPower(std::string root) : root_(std::move(root)) {}
  void KeepDisplayOn() override {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
      std::ifstream maxFile(entry.path() / "max_brightness");
      long maximum = 0;
      if (!(maxFile >> maximum) || maximum <= 0) continue;
      std::ofstream brightness(entry.path() / "brightness");
      if (brightness) brightness << maximum << '\n';
    }
  }
  void ResetIdleTimer() override {}

 private:
  std::string root_;
};

std::mutex& ControlMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unique_ptr<PowerControl>& ControlSlot() {
  static std::unique_ptr<PowerControl> control;
  return control;
}

}  // namespace

std::unique_ptr<PowerControl> MakeBacklightPower(const std::string& sysfsRoot) {
  return std::make_unique<BacklightPower>(sysfsRoot);
}

PowerControl& GetPowerControl() {
  std::lock_guard<std::mutex> lock(ControlMutex());
  auto& slot = ControlSlot();
  if (!slot) slot = MakeBacklightPower();
  return *slot;
}

void SetPowerControl(std::unique_ptr<PowerControl> control) {
  std::lock_guard<std::mutex> lock(ControlMutex());
  ControlSlot() = std::move(control);
}

}  // namespace tolvik
