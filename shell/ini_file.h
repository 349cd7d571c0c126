// Reader of config.ini: GBK lines of at most 255 bytes, "key = value", no
// sections, "##" comments, keys matched without regard to case.
#pragma once

#include <cstdio>
#include <string>

namespace tolvik {

class IniFile {
 public:
  IniFile() = default;
  ~IniFile() { Close(); }
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Opens for reading; 1 on success.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // The value's length: 0 when missing, not open or the key is empty; 1 with an
  // empty `out` for an empty value. At most outSize - 1 bytes are returned.
  int GetValue(const std::string& key, std::string& out, size_t outSize);
  // Looks up the GBK form of `key` with an out size of 200 and converts the
  // value to UTF-16; returns the value's length as GetValue does.
  int ReadString(const std::u16string& key, std::u16string& out);

 private:
  bool ReadLine(std::string& line);
  FILE* file_ = nullptr;
};

}  // namespace tolvik
