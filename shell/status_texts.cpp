/*
 * Keeps the status texts as a whole table of GBK strings behind a shared pointer, plus a separate
 * language flag. A switch builds a new table and swaps the pointer under a mutex. A reader takes
 * the pointer under the same mutex and then copies its entry outside the lock.
 */
#include "shell/status_texts.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/text_converter.h"

namespace tolvik {
namespace {

using Table = std::array<std::string, kStatusTextCount>;

// Entries follow the order of the StatusText enum.
const char16_t* const kEnglish[kStatusTextCount] = {
    u"Connecting...", u"Logining...",  u"Login failed...", u"Playing",      u"Stopped",
    u"Stopping",      u"Fail connect", u"Offline",         u"Invalid user", u"Invalid Device",
};
const char16_t* const kChinese[kStatusTextCount] = {
    u"正在连接服务器",   u"登陆服务器...", u"登陆服务器失败...", u"正在播放",
    u"已停止",           u"正在停止",      u"连接服务器失败",    u"离线",
    u"错误用户名或密码", u"不支持的设备",
};

// Converted to GBK once per switch, so readers only copy bytes.
std::shared_ptr<const Table> MakeTable(const char16_t* const* texts) {
  auto table = std::make_shared<Table>();
  for (int i = 0; i < kStatusTextCount; ++i) (*table)[i] = WideToAnsi(texts[i]);
  return table;
}

// The Chinese table, except that the login-failed entry has no trailing dots.
std::shared_ptr<const Table> StartUpTable() {
  auto table = std::make_shared<Table>(*MakeTable(kChinese));
  (*table)[static_cast<int>(StatusText::kLoginFailed)] = WideToAnsi(u"登陆服务器失败");
  return table;
}

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<const Table>& TableSlot() {
  static std::shared_ptr<const Table> table = StartUpTable();
  return table;
}
std::atomic<int>& LanguageFlag() {
  // Starts at 1 although the start-up table is Chinese.
  static std::atomic<int> flag{1};
  return flag;
}

// A reader still holding the old pointer keeps that table alive until its copy is done.
void Replace(std::shared_ptr<const Table> table) {
  std::lock_guard<std::mutex> guard(TableMutex());
  TableSlot() = std::move(table);
}

}  // namespace

// Only the pointer copy is locked; indexing reads an immutable table that no switch modifies.
std::string GetStatusText(StatusText entry) {
  std::shared_ptr<const Table> table;
  {
    std::lock_guard<std::mutex> guard(TableMutex());
    table = TableSlot();
  }
  return (*table)[static_cast<int>(entry)];
}

int GetLanguageFlag() { return LanguageFlag().load(); }
void SetLanguageFlag(int flag) { LanguageFlag() = flag; }

void SetEnglishTexts() {
  // The flag is set before the table, so a reader between the two steps can see the new flag with
  // the old texts.
  LanguageFlag() = 1;
  Replace(MakeTable(kEnglish));
}

void SetChineseTexts() {
  LanguageFlag() = 0;
  Replace(MakeTable(kChinese));
}

void ResetStatusTextsForStartUp() {
  LanguageFlag() = 1;
  Replace(StartUpTable());
}

}  // namespace tolvik
