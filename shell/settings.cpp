/*
 * Reads and writes named DWORD and string settings under one process-wide key path, which
 * SetSettingsKey chooses. Each read or write fetches that key under a mutex and passes it to the
 * platform settings store. Failed writes are logged; reads return 0 and leave the caller's value
 * alone.
 */
#include "shell/settings.h"

#include <mutex>

#include "platform/app_folder.h"
#include "platform/settings_store.h"
#include "platform/text_converter.h"
#include "shell/diagnostic_log.h"

namespace tolvik {
namespace {
// Guards KeySlot, which starts empty until SetSettingsKey is called.
std::mutex& KeyMutex() {
  static std::mutex mutex;
  return mutex;
}
std::u16string& KeySlot() {
  static std::u16string key;
  return key;
}
}  // namespace

void SetSettingsKey(const std::u16string& path) {
  std::lock_guard<std::mutex> guard(KeyMutex());
  KeySlot() = path;
}

std::u16string GetSettingsKey() {
  std::lock_guard<std::mutex> guard(KeyMutex());
  // Returns a copy, so a key change during a store call does not affect that call.
  return KeySlot();
}

int ReadSettingDword(const std::u16string& name, uint32_t& value) {
  uint32_t read = 0;
  // The value is read into a local, so `value` changes only on success.
  if (!GetSettingsStore().ReadDword(GetSettingsKey(), name, read)) return 0;
  value = read;
  return 1;
}

int ReadSettingString(const std::u16string& name, std::u16string& value) {
  std::u16string read;
  if (!GetSettingsStore().ReadString(GetSettingsKey(), name, read)) return 0;
  // A 250-character string comes back as its first 199 characters.
  if (read.size() > kMaxSettingText) read.resize(kMaxSettingText);
  value = read;
  DebugTrace("output  is %s", WideToUtf8(value).c_str());
  return 1;
}

namespace {
// One log line per setting that could not be stored.
int Written(bool ok, const std::u16string& name) {
  // The log line names the setting; the result is 1 on success and 0 on failure, as the store
  // reported.
  if (!ok) {
    GetLog().LogWrite(kLogError, "cannot write the setting " + WideToUtf8(name) +
                                     " (the settings file cannot be written)");
  }
  return ok ? 1 : 0;
}
}  // namespace

int WriteSettingString(const std::u16string& name, const std::u16string& value) {
  return Written(GetSettingsStore().WriteString(GetSettingsKey(), name, value), name);
}

int WriteSettingDword(const std::u16string& name, uint32_t value) {
  return Written(GetSettingsStore().WriteDword(GetSettingsKey(), name, value), name);
}

int GetProgramDirectory(std::u16string& directory) {
  // Converted from the UTF-8 application folder; never fails.
  directory = Utf8ToWide(GetAppFolder());
  return 1;
}

}  // namespace tolvik
