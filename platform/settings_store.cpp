/*
 * Keeps settings under registry-style key paths, either in a map (for tests) or in one INI file
 * through QSettings. Both stores turn a key path and value name into the same lower-case,
 * slash-separated key. The INI store keeps every value as text: numbers become "dword:" plus eight
 * hex digits, and text that would start with either marker gets a "sz:" prefix, so the two types
 * read back apart. Each store takes its own lock per call, and the INI store opens the file anew
 * for each read and write. GetSettingsStore hands out one process-wide store, building the INI
 * store lazily until SetSettingsStore puts another in its place.
 */
#include "platform/settings_store.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <cstdio>

#include "platform/app_folder.h"
#include "platform/text_converter.h"

namespace tolvik {
namespace {

// Lower-cases ASCII letters only before converting to UTF-8, so other letters keep their case and
// keys differing only in them stay distinct.
std::string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (auto& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return WideToUtf8(lower);
}

// Registry paths use backslashes and ignore case; INI groups use slashes.
std::string NormalKey(const std::u16string& keyPath, const std::u16string& name) {
  std::string path = Lower(keyPath);
  for (auto& c : path) {
    if (c == '\\') c = '/';
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return path + "/" + Lower(name);
}

constexpr const char kDwordPrefix[] = "dword:";
constexpr const char kTextPrefix[] = "sz:";

// rfind starting at position 0 only checks for a match at the very start, without scanning the
// rest of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

bool MemorySettingsStore::ReadDword(const std::u16string& keyPath, const std::u16string& name,
                                    uint32_t& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(NormalKey(keyPath, name));
  // A value written as the other type counts as missing, and `value` is left untouched.
  if (it == values_.end() || !it->second.isDword) return false;
  value = it->second.dword;
  return true;
}

bool MemorySettingsStore::ReadString(const std::u16string& keyPath, const std::u16string& name,
                                     std::u16string& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(NormalKey(keyPath, name));
  if (it == values_.end() || it->second.isDword) return false;
  value = it->second.text;
  return true;
}

bool MemorySettingsStore::WriteDword(const std::u16string& keyPath, const std::u16string& name,
                                     uint32_t value) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Writing replaces any earlier value under the key, whatever its type.
  values_[NormalKey(keyPath, name)] = Value{true, value, {}};
  return true;
}

bool MemorySettingsStore::WriteString(const std::u16string& keyPath, const std::u16string& name,
                                      const std::u16string& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  values_[NormalKey(keyPath, name)] = Value{false, 0, value};
  return true;
}

IniSettingsStore::IniSettingsStore(std::string filePath) : filePath_(std::move(filePath)) {}
IniSettingsStore::~IniSettingsStore() = default;

bool IniSettingsStore::Read(const std::u16string& keyPath, const std::u16string& name,
                            std::string& raw) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A missing file reads as no value, and the file is not created.
  if (!QFileInfo::exists(QString::fromStdString(filePath_))) return false;
  QSettings settings(QString::fromStdString(filePath_), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return false;
  QVariant value = settings.value(QString::fromStdString(NormalKey(keyPath, name)));
  if (!value.isValid()) return false;
  raw = value.toString().toStdString();
  return true;
}

bool IniSettingsStore::Write(const std::u16string& keyPath, const std::u16string& name,
                             const std::string& raw) {
  std::lock_guard<std::mutex> guard(mutex_);
  QSettings settings(QString::fromStdString(filePath_), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return false;
  settings.setValue(QString::fromStdString(NormalKey(keyPath, name)), QString::fromStdString(raw));
  settings.sync();  // QSettings writes a temporary file and renames it over the old one
  return settings.status() == QSettings::NoError;
}

bool IniSettingsStore::ReadDword(const std::u16string& keyPath, const std::u16string& name,
                                 uint32_t& value) {
  std::string raw;
  if (!Read(keyPath, name, raw) || !StartsWith(raw, kDwordPrefix)) return false;
  unsigned long parsed = 0;
  char tail = 0;
  // The hex digits after the prefix must end the text. A trailing character makes sscanf return 2,
  // and no digits at all gives 0 or EOF; either way the read fails.
  if (std::sscanf(raw.c_str() + sizeof(kDwordPrefix) - 1, "%lx%c", &parsed, &tail) != 1) {
    return false;
  }
  value = static_cast<uint32_t>(parsed);
  return true;
}

bool IniSettingsStore::ReadString(const std::u16string& keyPath, const std::u16string& name,
                                  std::u16string& value) {
  std::string raw;
  // A raw value starting with "dword:" is a number, so it fails as text. One leading "sz:" is
  // removed, so a stored "sz:dword:1" reads back as "dword:1".
  if (!Read(keyPath, name, raw) || StartsWith(raw, kDwordPrefix)) return false;
  if (StartsWith(raw, kTextPrefix)) raw.erase(0, sizeof(kTextPrefix) - 1);
  value = Utf8ToWide(raw);
  return true;
}

bool IniSettingsStore::WriteDword(const std::u16string& keyPath, const std::u16string& name,
                                  uint32_t value) {
  char text[32];
  // For example, 255 is stored as "dword:000000ff".
  std::snprintf(text, sizeof text, "%s%08x", kDwordPrefix, value);
  return Write(keyPath, name, text);
}

bool IniSettingsStore::WriteString(const std::u16string& keyPath, const std::u16string& name,
                                   const std::u16string& value) {
  std::string raw = WideToUtf8(value);
  // A text that looks like a number or carries the text marker keeps its type.
  if (StartsWith(raw, kDwordPrefix) || StartsWith(raw, kTextPrefix)) raw = kTextPrefix + raw;
  return Write(keyPath, name, raw);
}

namespace {
std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unique_ptr<SettingsStore>& StoreSlot() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& GetSettingsStore() {
  std::lock_guard<std::mutex> guard(StoreMutex());
  auto& slot = StoreSlot();
  // Built on the first call when nothing was set. The slot owns the store, and SetSettingsStore
  // destroys the one it replaces.
  if (!slot) slot = std::make_unique<IniSettingsStore>(AppFolderPath("settings.ini"));
  return *slot;
}

void SetSettingsStore(std::unique_ptr<SettingsStore> store) {
  std::lock_guard<std::mutex> guard(StoreMutex());
  StoreSlot() = std::move(store);
}

}  // namespace tolvik
