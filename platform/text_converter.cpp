/*
 * Converts between GBK bytes and UTF-16 through iconv, and between UTF-8 and UTF-16 by hand. One
 * IconvTextConverter, created on first use, holds a descriptor for each direction behind a lock,
 * since a descriptor carries shift state between calls. When iconv_open failed, it falls back to
 * keeping ASCII and replacing the rest. Convert runs a descriptor over the whole input, growing
 * the output on E2BIG and putting in a replacement for each bad unit rather than failing. The
 * UTF-8 helpers likewise never fail: malformed input becomes U+FFFD.
 */
#include "platform/text_converter.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace tolvik {
namespace {

// Runs iconv over the whole input. On an invalid or incomplete sequence the
// bytes of one unit are skipped and `replacement` is appended instead.
std::string Convert(iconv_t cd, const char* in, size_t inLeft, size_t unit,
                    const std::string& replacement) {
  std::string out;
  // Twice the input plus slack. A shortfall is caught by E2BIG below and the buffer doubled.
  out.resize(inLeft * 2 + 16);
  char* inPtr = const_cast<char*>(in);
  size_t written = 0;
  // Resets the descriptor's shift state, so nothing left from an earlier call or a skipped unit
  // affects what follows.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    char* outPtr = out.data() + written;
    size_t outLeft = out.size() - written;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    written = out.size() - outLeft;
    // Any return other than -1 means all the input was consumed.
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: replace one unit and go on.
    size_t skip = unit < inLeft ? unit : inLeft;
    inPtr += skip;
    inLeft -= skip;
    // Grows the buffer before the replacement is written over its bytes at `written`, keeping room
    // for a fresh estimate of the remaining input.
    out.resize(std::max(out.size(), written + replacement.size() + inLeft * 2 + 16));
    out.replace(written, replacement.size(), replacement);
    written += replacement.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(written);
  return out;
}

class IconvTextConverter final : public TextConverter {
 public:
  IconvTextConverter()
      : toWide_(iconv_open("UTF-16LE", "GBK")), toAnsi_(iconv_open("GBK", "UTF-16LE")) {}
  ~IconvTextConverter() override {
    if (toWide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide_);
    if (toAnsi_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toAnsi_);
  }

  std::u16string AnsiToWide(std::string_view ansi) override {
    std::lock_guard<std::mutex> guard(mutex_);
    if (toWide_ == reinterpret_cast<iconv_t>(-1)) return Latin1(ansi);
    static const std::string kReplacement("\xFD\xFF", 2);  // U+FFFD, little-endian
    std::string bytes = Convert(toWide_, ansi.data(), ansi.size(), 1, kReplacement);
    // Bytes pair up little-endian, low byte first: 0x41 0x00 gives u'A'.
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return wide;
  }

  std::string WideToAnsi(std::u16string_view wide) override {
    // Lays the text out as UTF-16LE bytes for iconv. This happens before the lock because it
    // touches no shared state.
    std::string bytes(wide.size() * 2, '\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (toAnsi_ == reinterpret_cast<iconv_t>(-1)) {
      std::string out;
      // Without a descriptor, ASCII passes through and everything else becomes '?'.
      for (char16_t c : wide) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      return out;
    }
    // A unit of 2 skips one UTF-16 code unit per character GBK cannot hold, writing '?' in its
    // place.
    return Convert(toAnsi_, bytes.data(), bytes.size(), 2, "?");
  }

 private:
  static std::u16string Latin1(std::string_view ansi) {
    std::u16string out;
    // Bytes of 0x80 and above become U+FFFD; only ASCII keeps its value.
    for (unsigned char c : ansi) out.push_back(c < 0x80 ? c : u'\uFFFD');
    return out;
  }

  std::mutex mutex_;
  iconv_t toWide_;
  iconv_t toAnsi_;
};

}  // namespace

TextConverter& GetTextConverter() {
  // A function-local static, so it is built once on the first call and lives until program exit.
  static IconvTextConverter converter;
  return converter;
}

std::u16string AnsiToWide(std::string_view ansi) { return GetTextConverter().AnsiToWide(ansi); }
std::string WideToAnsi(std::u16string_view wide) { return GetTextConverter().WideToAnsi(wide); }

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = utf8[i];
    uint32_t cp = 0xFFFD;
    // Sequence length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A
    // stray continuation byte or 0xF8 and above gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte, or a sequence cut off by the end of input, yields one U+FFFD and moves on
    // one byte.
    if (len == 0 || i + len > utf8.size()) {
      ++i;
    } else {
      // Keeps the lead byte's payload bits. For "é" (C3 A9) that is C3 & 0x1F = 3, and the loop
      // then gives (3 << 6) | 0x29 = 0xE9.
      cp = len == 1 ? c : c & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        unsigned char cc = utf8[i + k];
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // A bad continuation byte, a value above U+10FFFF or a surrogate yields U+FFFD and advances
      // only one byte, so the following bytes are read afresh.
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        len = 1;
      }
      i += len;
    }
    // Above U+FFFF the code point splits into a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t cp = wide[i];
    // A high surrogate followed by a low one joins into one code point; any other surrogate is
    // written as U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace tolvik
