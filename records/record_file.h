// The record file "record.dll" in the application folder: whole, bounded
// reads and crash-safe rewrites. The file holds passwords in clear text (the
// device needs them), so every file written here is readable and writable by
// its owner only, and nothing of its content goes to the log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvik {

constexpr char kRecordFileName[] = "record.dll";
// Larger files are refused: never parsed, never rewritten.
constexpr size_t kRecordFileMaxBytes = 1024 * 1024;

enum class RecordFileStatus {
  kRead,        // bytes holds the whole file
  kMissing,     // no such file
  kUnreadable,  // exists but cannot be opened or read (or is no regular file)
  kTooLarge,    // larger than kRecordFileMaxBytes
};

struct RecordFileContent {
  RecordFileStatus status = RecordFileStatus::kMissing;
  std::string bytes;
};

// Full path of the record file (UTF-8), in the program directory.
std::string RecordFilePath();

// Reads the whole file. Every status other than kRead and kMissing writes one
// line to the diagnostic log.
RecordFileContent ReadRecordFile();

// Replaces the file's content: writes a temporary file in the same folder with
// mode 0600, flushes it to disk, and renames it over the old file, so a crash or
// a full disk leaves either the old or the new file. Returns false (and logs)
// when anything fails; the old file is then untouched.
bool ReplaceRecordFile(std::string_view bytes);

// Removes temporary files that a rewrite interrupted by a crash left behind
// ("record.dll.tmp-" and six characters). Called once at start.
void RemoveStaleRecordTempFiles();

// Keeps `bytes` (a file the store could not read as records) beside the
// record file as "record.dll.bak", or "record.dll.bak1", "record.dll.bak2", ...
// when that exists, mode 0600, never replacing an earlier copy. Returns false
// when no copy could be written. Logs the name of the copy.
bool KeepRecordFileCopy(std::string_view bytes);

}  // namespace tolvik
