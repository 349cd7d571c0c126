// The record operations the login and history dialogs use, as an interface so
// the dialogs can be tried with a fake. LoginDialogRecordStore() gives the
// real one over the record file.
#pragma once

#include <string>
#include <vector>

#include "shell/session_settings.h"

namespace tolvik {

// One row of the history list.
struct RecordRow {
  std::u16string server;
  std::u16string port;
  std::u16string note;
  bool operator==(const RecordRow&) const = default;
};

class LoginRecords {
 public:
  virtual ~LoginRecords() = default;
  // Puts the record first in the file; false when the file could not be read
  // (the login dialog then stays open).
  virtual bool SaveLogin(const ServerRecord& record) = 0;
  virtual std::vector<RecordRow> ListRecords() = 0;
  // Makes the record at `row` (0 when negative) the current login settings;
  // false when the file could not be read.
  virtual bool SelectRecord(int row) = 0;
  // Asks the user and removes the record at `row` on consent. True when a
  // record was removed (the caller then drops the row).
  virtual bool DeleteRecord(int row) = 0;
};

// The process-wide store over the record file.
LoginRecords& LoginDialogRecordStore();

}  // namespace tolvik
