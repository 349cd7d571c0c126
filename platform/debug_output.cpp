/*
 * Writes developer debug lines to standard error behind one process-wide on/off flag, which starts
 * from TOLVIK_DEBUG and can be changed at run time.
 */
#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvik {
namespace {
std::atomic<int>& EnabledFlag() {
  // The environment is read once, on first use; unset, empty or "0" starts the flag off.
  static std::atomic<int> flag{[] {
    const char* value = std::getenv("TOLVIK_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0 ? 1 : 0;
  }()};
  return flag;
}
}  // namespace

void SetDebugOutputEnabled(bool enabled) { EnabledFlag() = enabled ? 1 : 0; }
bool IsDebugOutputEnabled() { return EnabledFlag() != 0; }

void WriteDebugOutput(std::string_view utf8Line) {
  if (!IsDebugOutputEnabled()) return;
  // One fwrite per line keeps lines from different threads whole.
  std::string line(utf8Line);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tolvik
