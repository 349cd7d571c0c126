/*
 * LoadConfig fills the process-wide AppConfig that GetAppConfig returns, a function-local static
 * shared by all callers. It first reads the settings key from config.ini in the program directory,
 * makes that key current with SetSettingsKey, and then reads each field from the settings store
 * under it.
 */
#include "shell/config.h"

#include "platform/text_converter.h"
#include "shell/diagnostic_log.h"
#include "shell/ini_file.h"
#include "shell/settings.h"

namespace tolvik {

AppConfig& GetAppConfig() {
  static AppConfig config;
  return config;
}

int LoadConfig() {
  GetTextConverter();
  AppConfig& config = GetAppConfig();
  std::u16string directory;
  GetProgramDirectory(directory);
  DebugTrace("path = %s ", WideToUtf8(directory).c_str());
  IniFile ini;
  ini.Open(WideToUtf8(directory) + "/config.ini");
  std::u16string regkey;
  // A missing or empty "regkey" keeps the key already in config, so SetSettingsKey always gets a
  // non-empty key.
  if (ini.ReadString(u"regkey", regkey) > 0 && !regkey.empty()) config.regkey = regkey;
  SetSettingsKey(config.regkey);

  // Each Read leaves its field unchanged when the value is missing or has the wrong type, as
  // config_test shows.
  ReadSettingString(u"productname", config.productname);
  ReadSettingString(u"title", config.title);
  ReadSettingDword(u"needabout", config.needabout);
  ReadSettingDword(u"buffertime", config.buffertime);
  ReadSettingDword(u"repeat", config.repeat);
  ReadSettingDword(u"serial", config.serial);
  ReadSettingDword(u"connecttype", config.connecttype);
  ReadSettingString(u"companyname", config.companyname);
  ReadSettingString(u"versin", config.versin);
  ReadSettingString(u"buildno", config.buildno);
  ReadSettingString(u"mediacenter", config.mediacenter);
  ReadSettingString(u"language", config.language);
  ReadSettingString(u"website", config.website);
  ini.Close();
  return 1;
}

}  // namespace tolvik
