// Keeping the screen awake while the client runs: the backlight request at
// start and the idle-timer reset every few seconds. A framebuffer handheld
// keeps its backlight at full brightness when its control is writable; a
// desktop asks its session's screen saver to stay off (platform/qt).
#pragma once

#include <memory>
#include <string>

namespace tolvik {

class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Keeps the display lit for the rest of the run.
  virtual void KeepDisplayOn() = 0;
  // Tells the system the user is still there.
  virtual void ResetIdleTimer() = 0;
};

// Sets every writable backlight under `sysfsRoot` (/sys/class/backlight) to its
// maximum brightness; does nothing where there is none.
std::unique_ptr<PowerControl> MakeBacklightPower(
    const std::string& sysfsRoot = "/sys/class/backlight");

// The process-wide control; a backlight control until set otherwise.
PowerControl& GetPowerControl();
void SetPowerControl(std::unique_ptr<PowerControl> control);

}  // namespace tolvik
