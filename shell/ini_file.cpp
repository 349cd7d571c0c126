/*
 * Reads config.ini one line at a time and returns the value of the first line whose key matches.
 * Open keeps a FILE handle that GetValue rewinds and scans through ReadLine. ReadString wraps
 * GetValue with GBK/UTF-16 conversion on both sides. Close is called by Open and by the
 * destructor, so one object can be reopened.
 */
#include "shell/ini_file.h"

#include <strings.h>

#include "platform/text_converter.h"

namespace tolvik {
namespace {
// Bytes past this many in one line are read and thrown away, so they never start a new line.
constexpr size_t kMaxLine = 255;
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

int IniFile::Open(const std::string& path) {
  Close();
  // Binary mode hands CR bytes to ReadLine untranslated, so CRLF, LF and lone CR all end a line.
  file_ = std::fopen(path.c_str(), "rb");
  return file_ ? 1 : 0;
}

void IniFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool IniFile::ReadLine(std::string& line) {
  line.clear();
  // False only when the file is already at its end; an empty line between two breaks returns true
  // with an empty `line`.
  int c = std::fgetc(file_);
  if (c == EOF) return false;
  while (c != EOF && c != '\r' && c != '\n') {
    if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
    c = std::fgetc(file_);
  }
  // A CR followed by LF is one break; otherwise the byte after a lone CR is pushed back to start
  // the next line.
  if (c == '\r') {
    int next = std::fgetc(file_);
    if (next != '\n' && next != EOF) std::ungetc(next, file_);
  }
  return true;
}

int IniFile::GetValue(const std::string& key, std::string& out, size_t outSize) {
  if (key.empty() || !file_ || outSize == 0) return 0;
  // Every lookup rewinds, so calls may come in any order and the same key can be asked for again.
  std::fseek(file_, 0, SEEK_SET);
  std::string line;
  while (ReadLine(line)) {
    // A NUL inside the line ends it, as in the handheld's C string.
    line.resize(std::char_traits<char>::length(line.c_str()));
    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) continue;
    // Only a double hash after the leading blanks marks a comment; a line starting with a single
    // '#' is still compared with the key.
    if (line.compare(pos, 2, "##") == 0) continue;
    // Keys are compared without ASCII case. The first line that starts with the key decides: if
    // its next non-blank byte is not '=', the search ends with 0. For example, "regkeyx=a" stops a
    // search for "regkey".
    if (line.size() - pos < key.size() ||
        strncasecmp(line.c_str() + pos, key.c_str(), key.size()) != 0) {
      continue;
    }
    pos += key.size();
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') return 0;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) {
      out.clear();
      return 1;
    }
    // The value is first cut to outSize - 1 bytes and then loses its trailing blanks. With outSize
    // 200 and a 251-byte value, 199 bytes come back.
    out = line.substr(pos, outSize - 1);
    while (!out.empty() && IsBlank(out.back())) out.pop_back();
    return static_cast<int>(out.size());
  }
  return 0;
}

int IniFile::ReadString(const std::u16string& key, std::u16string& out) {
  std::string value;
  // The length counts GBK bytes, not UTF-16 units, and `out` keeps its old text when the result is
  // 0.
  int length = GetValue(WideToAnsi(key), value, 200);
  if (length > 0) out = AnsiToWide(value);
  return length;
}

}  // namespace tolvik
