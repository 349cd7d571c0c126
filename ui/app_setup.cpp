// The application folder and the set-up runs. See app_setup.h.
#include "ui/app_setup.h"

#include <cstdio>
#include <vector>

#include "platform/app_folder.h"
#include "platform/text_converter.h"
#include "records/record_store.h"
#include "shell/diagnostic_log.h"
#include "shell/session_settings.h"
#include "shell/settings.h"

namespace tolvik {

AppFolderSetup PrepareAppFolder(const std::string& homeOption) {
  // The application folder stands for the handheld's program directory.
  const std::string exe = ExecutablePath();
  AppFolderSetup setup;
  setup.folder = ChooseAppFolder(exe, homeOption).folder;
  // An installation's skin and help page are read where they are; other runs
  // copy the missing ones into the folder.
  const DefaultsChoice defaults = DefaultsFolder(exe);
  if (!SeedAppFolder(setup.folder, defaults.readInPlace ? std::string() : defaults.folder)) {
    return setup;
  }
  SetAppFolder(setup.folder);
  if (defaults.readInPlace) SetDefaultsReadFolder(defaults.folder);
  setup.ready = true;
  return setup;
}

bool IsSetupRun(const CommandLineOptions& options) {
  return !options.saveLogin.empty() || !options.autoConnect.empty();
}

int RunSetup(const CommandLineOptions& options, const std::string& folder) {
  // The store's own lines about a failed write go to the log (or, when the
  // folder cannot take it, to standard error).
  GetLog().Open(LogCreation::kOpenAlways);
  int code = 0;
  if (!options.saveLogin.empty()) {
    ServerRecord record;
    record.server = Utf8ToWide(options.saveLogin[0]);
    record.port = Utf8ToWide(options.saveLogin[1]);
    record.user = Utf8ToWide(options.saveLogin[2]);
    record.password = Utf8ToWide(options.saveLogin[3]);
    TakeKindFromServerField(&record);  // "rtsp://..." or "onvif://HOST"
    if (options.saveLogin.size() > 4 && record.kind == kLoginKindRtsp)
      record.subAddress = Utf8ToWide(options.saveLogin[4]);
    LoadLastLogin();                   // creates an empty record file on first use
    if (SaveLogin(record) != 1) {
      fprintf(stderr, "tolvik: the record file in %s cannot be read\n", folder.c_str());
      code = 1;
    } else {
      // The store rewrites the file only when it can; tell whether it did.
      ServerRecord saved = record;
      saved.Clamp();
      std::vector<RecordListEntry> rows = ListRecords();
      if (rows.empty() || rows[0].server != saved.server || rows[0].port != saved.port) {
        fprintf(stderr, "tolvik: the login could not be saved in %s\n", folder.c_str());
        code = 1;
      }
    }
  }
  if (!options.autoConnect.empty()) {
    SetSettingsKey(kLoginSettingsKey);
    if (!WriteSettingString(u"_RootPlay", options.autoConnect == "on" ? u"1" : u"2")) {
      fprintf(stderr, "tolvik: the settings in %s cannot be written\n", folder.c_str());
      code = 1;
    }
  }
  return code;
}

}  // namespace tolvik
