// The developer-visible debug channel: standard error, only when switched on
// (TOLVIK_DEBUG=1 in the environment, or SetDebugOutputEnabled).
#pragma once

#include <string>
#include <string_view>

namespace tolvik {

void SetDebugOutputEnabled(bool enabled);
bool IsDebugOutputEnabled();
// Writes one UTF-8 line and a line break when enabled.
void WriteDebugOutput(std::string_view utf8Line);

}  // namespace tolvik
