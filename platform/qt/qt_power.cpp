/*
 * Keeps the display awake by forwarding both calls to the backlight control from
 * MakeBacklightPower. When built with Qt D-Bus, KeepDisplayOn also asks the session's freedesktop
 * ScreenSaver service to inhibit and keeps the returned cookie. The destructor hands that cookie
 * back with UnInhibit.
 */
#include "platform/qt/qt_power.h"

#ifdef TOLVIK_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace tolvik {
namespace {

class DesktopPower final : public PowerControl {
 public:
  DesktopPower() : backlight_(MakeBacklightPower()) {}
  ~DesktopPower() override {
#ifdef TOLVIK_HAVE_QT_DBUS
    // A cookie of 0 means no inhibit succeeded, so there is nothing to release.
    if (cookie_ != 0) {
      QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver");
      if (saver.isValid()) saver.call("UnInhibit", cookie_);
    }
#endif
  }
  void KeepDisplayOn() override {
    backlight_->KeepDisplayOn();
#ifdef TOLVIK_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus or no registered screen saver, the backlight alone keeps the display on.
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered("org.freedesktop.ScreenSaver")) {
      return;
    }
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", bus);
    QDBusReply<uint> reply = saver.call("Inhibit", "tolvik", "Live video");
    if (reply.isValid()) cookie_ = reply.value();
#endif
  }
  void ResetIdleTimer() override { backlight_->ResetIdleTimer(); }

 private:
  std::unique_ptr<PowerControl> backlight_;
  unsigned cookie_ = 0;
};

}  // namespace

std::unique_ptr<PowerControl> MakeDesktopPower() { return std::make_unique<DesktopPower>(); }

}  // namespace tolvik
