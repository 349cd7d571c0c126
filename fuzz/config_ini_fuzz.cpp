// Feeds arbitrary bytes to the config.ini reader as the file's content.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The temporary file is created once per process and reused, with each input overwriting it.
  static const std::string path = [] {
    char name[] = "/tmp/tolvik-fuzz-ini-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  tolvik::IniFile ini;
  // Only inputs the reader opens with result 1 are checked further.
  if (ini.Open(path) != 1) return 0;
  std::string out;
  for (const char* key : {"regkey", "buffertime", "a", "#"}) {
    int length = ini.GetValue(key, out, 200);
    // Traps when a read limited to 200 gives a negative length or a value longer than 199
    // characters.
    if (length < 0 || length > 199 || out.size() > 199) __builtin_trap();
  }
  std::u16string wide;
  ini.ReadString(u"regkey", wide);
  return 0;
}
