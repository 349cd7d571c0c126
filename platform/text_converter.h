// Text conversion between the client's UTF-16 text and the handset's 8-bit
// code page (GBK), plus UTF-8 for file names and the terminal. Process-wide and
// locked; invalid input never fails: bad GBK bytes become U+FFFD, UTF-16 that
// GBK cannot hold becomes '?'.
#pragma once

#include <string>
#include <string_view>

namespace tolvik {

class TextConverter {
 public:
  virtual ~TextConverter() = default;
  virtual std::u16string AnsiToWide(std::string_view ansi) = 0;
  virtual std::string WideToAnsi(std::u16string_view wide) = 0;
};

// The process-wide converter, created on first use.
TextConverter& GetTextConverter();

// Shorthands over GetTextConverter().
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);

// UTF-8 <-> UTF-16, for paths and terminal output (lone surrogates become U+FFFD).
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

}  // namespace tolvik
