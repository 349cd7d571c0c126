// The client's configuration: config.ini names the settings key, the settings
// store holds the values; every field keeps its default unless the store has it.
#pragma once

#include <cstdint>
#include <string>

namespace tolvik {

struct AppConfig {
  std::u16string regkey = u"software\\Tolvik\\Brasmo\\settings";
  uint32_t buffertime = 15;
  // Read at start-up; nothing uses them afterwards.
  std::u16string productname = u"Brasmo";
  std::u16string title = u"Brasmo";
  uint32_t needabout = 1;
  uint32_t repeat = 1;
  uint32_t serial = 1;
  uint32_t connecttype = 0;
  std::u16string companyname = u"Quenvar";
  std::u16string versin = u"2.0";
  std::u16string buildno = u"200713231";
  std::u16string mediacenter = u"http://127.0.0.1/wap";
  std::u16string language = u"CHS";
  std::u16string website = u"http://127.0.0.1/";
};

// The process-wide configuration (defaults until LoadConfig).
AppConfig& GetAppConfig();

// Reads config.ini from the program directory, selects its "regkey" (or the
// default) as the current settings key and reads the values; returns 1.
int LoadConfig();

}  // namespace tolvik
