/*
 * Keeps one record per host, port, user and password, so each camera's facts come from one Connect
 * at a time and are then served from memory until Forget clears them. Callers for a key being
 * asked wait on answered_. The asker drops the lock during the blocking Connect and wakes every
 * waiter afterwards. A failure is not stored, so a woken waiter then asks in its turn.
 */
#include "onvif/onvif_cameras.h"

namespace tolvik {

OnvifCameras::Key OnvifCameras::KeyOf(const OnvifLogin& login) {
  return {login.host, login.port, login.user, login.password};
}

OnvifResult OnvifCameras::Facts(const OnvifLogin& login, OnvifCameraFacts* facts) {
  const Key key = KeyOf(login);
  std::unique_lock<std::mutex> hold(mutex_);
  Entry& entry = entries_[key];  // entries are never erased: the reference stays good
  // A caller that finds another thread asking sleeps here. Once woken, it either reads the stored
  // facts or, after a failure, becomes the next asker.
  answered_.wait(hold, [&] { return !entry.asking; });
  if (entry.known) {
    *facts = entry.facts;
    return {};
  }
  entry.asking = true;
  ++entry.asked;
  hold.unlock();
  OnvifCamera camera(login, timeout_ms_);
  const OnvifResult result = camera.Connect();
  hold.lock();
  entry.asking = false;
  if (result.ok()) {
    entry.known = true;
    entry.facts = camera.facts();
    *facts = entry.facts;
  }
  hold.unlock();
  answered_.notify_all();
  return result;
}

void OnvifCameras::Forget(const OnvifLogin& login) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = entries_.find(KeyOf(login));
  if (it == entries_.end()) return;
  it->second.known = false;
  it->second.no_sync = false;
}

bool OnvifCameras::MaySynchronize(const OnvifLogin& login) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = entries_.find(KeyOf(login));
  return it == entries_.end() || !it->second.no_sync;
}

void OnvifCameras::NoSynchronization(const OnvifLogin& login) {
  std::lock_guard<std::mutex> hold(mutex_);
  entries_[KeyOf(login)].no_sync = true;
}

int OnvifCameras::Asked(const OnvifLogin& login) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = entries_.find(KeyOf(login));
  return it == entries_.end() ? 0 : it->second.asked;
}

}  // namespace tolvik
