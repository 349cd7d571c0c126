// A settings store with the semantics of the handheld's registry: values live
// under key paths (backslash-separated, case-insensitive), are either text or
// 32-bit numbers, keys are created on first write, and a read of a missing key
// or value (or one of the other type) fails and leaves the caller's default.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tolvik {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool ReadDword(const std::u16string& keyPath, const std::u16string& name,
                         uint32_t& value) = 0;
  virtual bool ReadString(const std::u16string& keyPath, const std::u16string& name,
                          std::u16string& value) = 0;
  virtual bool WriteDword(const std::u16string& keyPath, const std::u16string& name,
                          uint32_t value) = 0;
  virtual bool WriteString(const std::u16string& keyPath, const std::u16string& name,
                           const std::u16string& value) = 0;
};

// In memory, for tests.
class MemorySettingsStore final : public SettingsStore {
 public:
  bool ReadDword(const std::u16string& keyPath, const std::u16string& name,
                 uint32_t& value) override;
  bool ReadString(const std::u16string& keyPath, const std::u16string& name,
                  std::u16string& value) override;
  bool WriteDword(const std::u16string& keyPath, const std::u16string& name,
                  uint32_t value) override;
  bool WriteString(const std::u16string& keyPath, const std::u16string& name,
                   const std::u16string& value) override;

 private:
  struct Value {
    bool isDword = false;
    uint32_t dword = 0;
    std::u16string text;
  };
  std::mutex mutex_;
  std::map<std::string, Value> values_;
};

// One INI file (UTF-8) written through QSettings, atomically (a temporary file
// renamed over the old one). Text values are stored as they are, numbers as
// "dword:XXXXXXXX" so that the two types stay apart as in the registry.
class IniSettingsStore final : public SettingsStore {
 public:
  explicit IniSettingsStore(std::string filePath);
  ~IniSettingsStore() override;
  bool ReadDword(const std::u16string& keyPath, const std::u16string& name,
                 uint32_t& value) override;
  bool ReadString(const std::u16string& keyPath, const std::u16string& name,
                  std::u16string& value) override;
  bool WriteDword(const std::u16string& keyPath, const std::u16string& name,
                  uint32_t value) override;
  bool WriteString(const std::u16string& keyPath, const std::u16string& name,
                   const std::u16string& value) override;
  const std::string& FilePath() const { return filePath_; }

 private:
  bool Read(const std::u16string& keyPath, const std::u16string& name, std::string& raw);
  bool Write(const std::u16string& keyPath, const std::u16string& name, const std::string& raw);
  std::mutex mutex_;
  std::string filePath_;
};

// The process-wide store. Until SetSettingsStore is called it is an
// IniSettingsStore over "settings.ini" in the application folder.
SettingsStore& GetSettingsStore();
void SetSettingsStore(std::unique_ptr<SettingsStore> store);

}  // namespace tolvik
