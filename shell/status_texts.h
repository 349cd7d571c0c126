// The language flag and the process-wide table of session status texts (GBK
// bytes). A language switch replaces the whole table at once, so a session
// thread copying an entry always sees one language or the other.
#pragma once

#include <string>

namespace tolvik {

enum class StatusText {
  kConnecting,
  kLogining,
  kLoginFailed,
  kPlaying,
  kStopped,
  kStopping,
  kFailConnect,
  kOffline,
  kInvalidUser,
  kInvalidDevice,
};
constexpr int kStatusTextCount = 10;

// A copy of the entry in the current table, as GBK bytes.
std::string GetStatusText(StatusText entry);

// Not 0 means English. 1 at process start.
int GetLanguageFlag();
void SetLanguageFlag(int flag);
inline bool IsEnglish() { return GetLanguageFlag() != 0; }

// flag := 1 and the English table.
void SetEnglishTexts();
// flag := 0 and the Chinese table.
void SetChineseTexts();
// Back to the start-up contents (Chinese, "登陆服务器失败" without dots) and flag 1.
void ResetStatusTextsForStartUp();

// Picks the text of the current language: English when the flag is not 0.
inline const char16_t* Tr(const char16_t* english, const char16_t* chinese) {
  return IsEnglish() ? english : chinese;
}

}  // namespace tolvik
