// The saved logins: ServerRecord entries in "record.dll" (newest first) and the
// current login settings (shell/session_settings.h). Every operation reads the
// file anew; SaveLogin and DeleteRecord rewrite it whole. All run on the
// user-interface thread.
//
// File content: SaveLogin writes "<root>", one line per record
//   <Item user="..." psw="..." server="..." port="..." note="..."/>\n
// and "</root>"; DeleteRecord writes the root element in one line, or the 13
// bytes "<root></root>" when no record is left. Values are entity-encoded and
// stored in the GBK code page.
#pragma once

#include <string>
#include <vector>

#include "shell/session_settings.h"

namespace tolvik {

constexpr char kEmptyRecordFile[] = "<root></root>";

// Called once at start: makes the file's first record the current login
// settings. Creates the file as "<root></root>" when it is missing or holds at
// most 13 bytes (the settings then stay as they are).
void LoadLastLogin();

// Puts `record` (cut to 99 characters a field) first in the file and drops the
// older record with the same server and port texts. Returns 1 when the file
// could be read (the login dialog closes only then), 0 otherwise (nothing is
// written). A file that is not valid XML is kept as "record.dll.bak" before it
// is replaced by the new record alone.
int SaveLogin(const ServerRecord& record);

// One row of the history list. `fields` tells how many of server, port, note
// were present (1 to 3); a row with fewer than 3 is the last one.
struct RecordListEntry {
  std::u16string server;
  std::u16string port;
  std::u16string note;
  int fields = 0;
};

// Server, port and note of each record in file order, up to the first record
// that lacks one of them; empty when the file cannot be read or parsed.
std::vector<RecordListEntry> ListRecords();

// Every saved login in file order (newest first), with its kind; empty when
// the file cannot be read or parsed.
std::vector<ServerRecord> ReadSavedLogins();

// Makes the record at `row` (0 when negative) the current login settings.
// Returns 1 when the file could be read (also when no record was there), else 0.
int SelectRecord(int row);

// Asks "Are you sure delete <server>" ("Tip"; in Chinese "确定删除<server>",
// "提示") and on Yes removes the record at `row` (negative: none). Rewrites the
// file whenever it could be read and parsed, also when nothing was removed.
// When no record is left, clears user, password, server and port of the current
// login settings (the note stays). Returns 1 when a record was removed (the
// caller then drops the row), else 0.
int DeleteRecord(int row);

// The desktop camera list's edits (the caller asks before deleting). Both
// read every record, change one and rewrite the file as SaveLogin does; false
// when the file could not be read or parsed as records, or `row` is not there.
// ReplaceSavedLogin keeps the record at its place and drops any other record
// of the same login (as SaveLogin would); RemoveSavedLogin drops the record.
bool ReplaceSavedLogin(int row, const ServerRecord& record);
bool RemoveSavedLogin(int row);

}  // namespace tolvik
