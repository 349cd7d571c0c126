/*
 * Keeps the saved logins as XML in the record file and feeds them into the current login settings.
 * Every operation reads the file anew through ReadRecordFile and Parse. Reads turn each "Item"
 * under "root" into a ServerRecord with RecordFromItem. Writes build the whole file again, either
 * one line per record with SaveLoginFileContent or, in DeleteRecord, with the XML writer over the
 * parsed tree after one item is detached. LoadLastLogin, SelectRecord and DeleteRecord change the
 * current login settings, which are the state these functions share. Non-blank content that parses
 * without a root is copied aside with KeepRecordFileCopy before SaveLogin or DeleteRecord replaces
 * it.
 */
#include "records/record_store.h"

#include <algorithm>
#include <optional>

#include "platform/message_box.h"
#include "platform/text_converter.h"
#include "records/record_file.h"
#include "records/xml_entities.h"
#include "records/xml_reader.h"
#include "records/xml_writer.h"
#include "shell/diagnostic_log.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

// The length of kEmptyRecordFile: "<root>" and "</root>" are 6 + 7 = 13 bytes. LoadLastLogin and
// SelectRecord treat a file of at most this size as holding no records.
constexpr size_t kShortFileBytes = 13;

// root stays empty unless the text parsed without error and has a "root" element.
struct ParsedRecords {
  XmlParseResult result;
  XmlElement document;
  XmlElement root;
};

// Decodes the bytes from the code page to UTF-16 and parses them. The log line holds only the
// error code, line and column, never any text from the file, so no value reaches the log.
ParsedRecords Parse(const std::string& bytes) {
  ParsedRecords parsed;
  // The text ends at the first zero byte, as a C string would.
  const std::u16string text = AnsiToWide(std::string_view(bytes.c_str()));
  parsed.document = ParseXmlText(text.c_str(), &parsed.result);
  // A missing end tag gets its own warning, but it still counts as a failed parse below, so root
  // stays empty.
  if (parsed.result.errorCode != kXmlOk && parsed.result.errorCode != kXmlMissingEndTag) {
    LogLine line;
    line.Append(kRecordFileName).Append(": parse error ").Append(parsed.result.errorCode);
    line.Append(" at line ")
        .Append(parsed.result.line)
        .Append(", column ")
        .Append(parsed.result.column);
    GetLog().LogWrite(kLogWarning, line.Text());
  } else if (parsed.result.errorCode == kXmlMissingEndTag) {
    GetLog().LogWrite(kLogWarning, std::string(kRecordFileName) + ": an element lacks its end tag");
  }
  if (parsed.result.errorCode == kXmlOk) parsed.root = FindChild(parsed.document, u"root", 0);
  return parsed;
}

std::u16string AttributeOrEmpty(const XmlElement& item, std::u16string_view name) {
  const std::u16string* value = FindAttribute(item, name);
  return value ? *value : std::u16string();
}

// A missing attribute becomes an empty string. Clamp then bounds the field lengths, so every
// reader gets the same limits that SaveLogin applies.
ServerRecord RecordFromItem(const XmlElement& item) {
  ServerRecord record;
  record.user = AttributeOrEmpty(item, u"user");
  record.password = AttributeOrEmpty(item, u"psw");
  record.server = AttributeOrEmpty(item, u"server");
  record.port = AttributeOrEmpty(item, u"port");
  record.note = AttributeOrEmpty(item, u"note");
  record.kind = AttributeOrEmpty(item, u"kind");
  record.address = AttributeOrEmpty(item, u"url");
  record.subAddress = AttributeOrEmpty(item, u"suburl");
  record.transport = AttributeOrEmpty(item, u"transport");
  record.Clamp();
  return record;
}

// True when only spaces, tabs and line breaks come before the first zero byte; empty content is
// blank too. Blank content is replaced without keeping a copy.
bool IsBlank(const std::string& bytes) {
  for (char c : bytes) {
    if (c == '\0') break;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

std::string SaveLoginFileContent(const std::vector<ServerRecord>& records) {
  std::string bytes = "<root>";
  for (const ServerRecord& record : records) {
    std::u16string line = u"<Item user=\"";
    AppendXmlEntitiesEncoded(record.user, line);
    line += u"\" psw=\"";
    AppendXmlEntitiesEncoded(record.password, line);
    line += u"\" server=\"";
    AppendXmlEntitiesEncoded(record.server, line);
    line += u"\" port=\"";
    AppendXmlEntitiesEncoded(record.port, line);
    line += u"\" note=\"";
    AppendXmlEntitiesEncoded(record.note, line);
    if (!record.IsDevice()) {
      // Extra attributes only for the new kinds: device records stay byte
      // for byte what older builds write, and older builds skip these.
      line += u"\" kind=\"";
      AppendXmlEntitiesEncoded(record.kind, line);
      if (!record.address.empty()) {
        line += u"\" url=\"";
        AppendXmlEntitiesEncoded(record.address, line);
      }
      if (!record.subAddress.empty()) {
        line += u"\" suburl=\"";
        AppendXmlEntitiesEncoded(record.subAddress, line);
      }
      if (!record.transport.empty()) {
        line += u"\" transport=\"";
        AppendXmlEntitiesEncoded(record.transport, line);
      }
    }
    line += u"\"/>\n";
    bytes += WideToAnsi(line);
  }
  bytes += "</root>";
  return bytes;
}

// Whether two records are the same login (SaveLogin keeps one of them).
bool SameLogin(const ServerRecord& a, const ServerRecord& b) {
  // RTSP logins are one per address: several cameras may share a host and port.
  if (a.kind != b.kind) return false;
  // Two RTSP records with the same host and port but different addresses stay apart.
  if (a.kind == kLoginKindRtsp) return a.address == b.address;
  return a.server == b.server && a.port == b.port;
}

// Every record of the file, or nothing when it cannot be read as records.
std::optional<std::vector<ServerRecord>> ReadAllRecords() {
  // Any status other than kRead, or a missing root, gives nullopt. A root without items gives an
  // empty vector, which callers can tell apart from a failure.
  const RecordFileContent file = ReadRecordFile();
  if (file.status != RecordFileStatus::kRead) return std::nullopt;
  const ParsedRecords parsed = Parse(file.bytes);
  if (!parsed.root) return std::nullopt;
  std::vector<ServerRecord> records;
  for (int i = 0;; ++i) {
    const XmlElement item = FindChild(parsed.root, u"Item", i);
    if (!item) break;
    records.push_back(RecordFromItem(item));
  }
  return records;
}

}  // namespace

void LoadLastLogin() {
  // Runs before any rewrite so that temporaries from a crashed run are gone first.
  RemoveStaleRecordTempFiles();
  const RecordFileContent file = ReadRecordFile();
  // "<root/>" has 7 bytes and a missing file has none; both are rewritten as kEmptyRecordFile, and
  // the settings stay as they were.
  if (file.status == RecordFileStatus::kMissing ||
      (file.status == RecordFileStatus::kRead && file.bytes.size() <= kShortFileBytes)) {
    ReplaceRecordFile(kEmptyRecordFile);
    return;
  }
  // An unreadable or too large file is neither parsed nor rewritten.
  if (file.status != RecordFileStatus::kRead) return;
  const ParsedRecords parsed = Parse(file.bytes);
  // Content that fails to parse leaves both the file and the settings alone.
  if (parsed.result.errorCode != kXmlOk) return;
  const XmlElement item = FindChild(parsed.root, u"Item", 0);
  if (item) SetCurrentLoginSettings(RecordFromItem(item));
}

std::vector<ServerRecord> ReadSavedLogins() {
  std::vector<ServerRecord> logins;
  const RecordFileContent file = ReadRecordFile();
  if (file.status != RecordFileStatus::kRead) return logins;
  const ParsedRecords parsed = Parse(file.bytes);
  if (!parsed.root) return logins;
  for (int i = 0;; ++i) {
    const XmlElement item = FindChild(parsed.root, u"Item", i);
    if (!item) break;
    logins.push_back(RecordFromItem(item));
  }
  return logins;
}

int SaveLogin(const ServerRecord& record) {
  ServerRecord newest = record;
  newest.Clamp();
  const RecordFileContent file = ReadRecordFile();
  // A missing file also returns 0 here, so LoadLastLogin must have created the file before the
  // first save.
  if (file.status != RecordFileStatus::kRead) return 0;

  std::vector<ServerRecord> records;
  const ParsedRecords parsed = Parse(file.bytes);
  // With a parsed root, every item is carried over. Without one, records stays empty, and the file
  // ends up holding the new record alone.
  if (parsed.root) {
    // Every Item is kept, also one that lacks attributes (they count as empty),
    // so that a rewrite never drops a record.
    for (int i = 0;; ++i) {
      const XmlElement item = FindChild(parsed.root, u"Item", i);
      if (!item) break;
      records.push_back(RecordFromItem(item));
    }
  } else if (!IsBlank(file.bytes) && !KeepRecordFileCopy(file.bytes)) {
    // Content the store cannot read as records is replaced only once a copy
    // of it is safe.
    return 0;
  }

  // Only the first matching record is removed. A second match that was already in the file stays.
  const auto same = std::find_if(records.begin(), records.end(),
                                 [&](const ServerRecord& old) { return SameLogin(old, newest); });
  if (same != records.end()) records.erase(same);
  records.insert(records.begin(), newest);
  // The result of the rewrite is not checked: a failed write still returns 1 and shows only in the
  // log.
  ReplaceRecordFile(SaveLoginFileContent(records));
  return 1;
}

// Walks the items until one lacks a server attribute. The note is looked up only when a port
// exists, so fields counts a prefix of server, port and note.
std::vector<RecordListEntry> ListRecords() {
  std::vector<RecordListEntry> rows;
  const RecordFileContent file = ReadRecordFile();
  if (file.status != RecordFileStatus::kRead) return rows;
  const ParsedRecords parsed = Parse(file.bytes);
  if (parsed.result.errorCode != kXmlOk) return rows;
  for (int i = 0;; ++i) {
    const XmlElement item = FindChild(parsed.root, u"Item", i);
    const std::u16string* server = FindAttribute(item, u"server");
    if (!server) break;
    RecordListEntry row;
    row.server = server->substr(0, kServerFieldMax);
    row.fields = 1;
    const std::u16string* port = FindAttribute(item, u"port");
    const std::u16string* note = port ? FindAttribute(item, u"note") : nullptr;
    if (port) {
      row.port = port->substr(0, kServerFieldMax);
      row.fields = 2;
    }
    if (note) {
      row.note = note->substr(0, kServerFieldMax);
      row.fields = 3;
    }
    rows.push_back(std::move(row));
    // A row without a note is still added, but ends the list. With items a(1,x), b(2) and c(3,z),
    // the rows are a and b, and c is never reached.
    if (!note) break;
  }
  return rows;
}

int SelectRecord(int row) {
  const RecordFileContent file = ReadRecordFile();
  if (file.status != RecordFileStatus::kRead) return 0;
  // A file of at most 13 bytes is not parsed, yet the call still returns 1.
  if (file.bytes.size() > kShortFileBytes) {
    const ParsedRecords parsed = Parse(file.bytes);
    if (parsed.result.errorCode == kXmlOk) {
      // A negative row selects index 0. A row beyond the last item finds nothing and leaves the
      // settings unchanged.
      const XmlElement item = FindChild(parsed.root, u"Item", std::max(row, 0));
      if (item) SetCurrentLoginSettings(RecordFromItem(item));
    }
  }
  return 1;
}

int DeleteRecord(int row) {
  const RecordFileContent file = ReadRecordFile();
  if (file.status != RecordFileStatus::kRead) return 0;
  const ParsedRecords parsed = Parse(file.bytes);
  // Returns without rewriting when the text does not parse.
  if (parsed.result.errorCode != kXmlOk) return 0;
  if (!parsed.root && !IsBlank(file.bytes) && !KeepRecordFileCopy(file.bytes)) return 0;

  int removed = 0;
  // Runs only for row >= 0, and stops at the first item without a server attribute, so rows past
  // that item are never offered for deletion.
  for (int i = 0; row >= 0; ++i) {
    XmlElement item = FindChild(parsed.root, u"Item", i);
    const std::u16string* server = FindAttribute(item, u"server");
    if (!server) break;
    if (i != row) continue;
    const std::u16string text = Tr(u"Are you sure delete ", u"确定删除") + *server;
    const int answer =
        GetMessageBoxService().Ask(Tr(u"Tip", u"提示"), text, MessageBoxButtons::kYesNo);
    if (answer == kMessageBoxYes) {
      DetachElement(item);
      removed = 1;
    }
    break;  // `item` is released here, which frees a detached record
  }

  // The note and the other fields of the current settings stay; only the four login fields are
  // cleared. The file becomes kEmptyRecordFile.
  if (!FindChild(parsed.root, u"Item", 0)) {
    ServerRecord current = GetCurrentLoginSettings();
    current.user.clear();
    current.password.clear();
    current.server.clear();
    current.port.clear();
    SetCurrentLoginSettings(current);
    ReplaceRecordFile(kEmptyRecordFile);
  } else {
    // The tree is written whether or not an item was detached, so a "No" answer also rewrites the
    // file, as one line.
    ReplaceRecordFile(WideToAnsi(WriteXmlText(parsed.root).value_or(std::u16string())));
  }
  return removed;
}

bool ReplaceSavedLogin(int row, const ServerRecord& record) {
  std::optional<std::vector<ServerRecord>> records = ReadAllRecords();
  // Rejects an unreadable file and any row outside 0 to size - 1 before anything is written.
  if (!records || row < 0 || row >= static_cast<int>(records->size())) return false;
  ServerRecord edited = record;
  edited.Clamp();
  std::vector<ServerRecord> kept;
  for (int i = 0; i < static_cast<int>(records->size()); ++i) {
    if (i == row) {
      kept.push_back(edited);
    } else if (!SameLogin((*records)[i], edited)) {
      kept.push_back((*records)[i]);
    }
  }
  return ReplaceRecordFile(SaveLoginFileContent(kept));
}

bool RemoveSavedLogin(int row) {
  std::optional<std::vector<ServerRecord>> records = ReadAllRecords();
  if (!records || row < 0 || row >= static_cast<int>(records->size())) return false;
  records->erase(records->begin() + row);
  // An emptied list is written as the same 13-byte kEmptyRecordFile that DeleteRecord writes.
  return ReplaceRecordFile(records->empty() ? std::string(kEmptyRecordFile)
                                            : SaveLoginFileContent(*records));
}

}  // namespace tolvik
