/*
 * Turns a terminated UTF-16 text into an XmlNode tree using a small tokenizer and a recursive
 * descent over elements. Next() cuts the text into tokens. ParseElement reads one element's
 * content and calls ParseTag for each child's tag before recursing into that child. ParseXmlText
 * starts at the nameless document element, which is already in content. All methods share one read
 * position, and Fail records an error code together with the spot where reading stopped. An end
 * tag naming an ancestor is carried upward in pendingEndTag_, so every element in between closes
 * too.
 */
#include "records/xml_reader.h"

#include <optional>
#include <string_view>

#include "records/xml_entities.h"
#include "records/xml_node.h"

namespace tolvik {
namespace {

enum TokenKind {
  kTokenText = 0,
  kTokenQuoted = 1,
  kTokenOpen = 2,             // "<"
  kTokenOpenEnd = 3,          // "</"
  kTokenClose = 4,            // ">"
  kTokenEquals = 5,           // "="
  kTokenOpenDeclaration = 6,  // "<?"
  kTokenCloseEmpty = 7,       // "/>"
  kTokenVerbatim = 8,         // a verbatim opening marker
  kTokenEnd = 9,              // end of text
};

// A token points into the parsed text instead of copying it; view() is valid only while that text
// is.
struct Token {
  TokenKind kind = kTokenEnd;
  const char16_t* start = nullptr;
  size_t length = 0;
  int marker = 0;
  std::u16string_view view() const { return {start, length}; }
};

bool IsSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// Folds only the ASCII capitals A to Z, so names, entity-free markers and end tags compare without
// case only for those letters.
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// Does the terminated text at `at` begin with `prefix`?
bool StartsWith(const char16_t* at, std::u16string_view prefix, bool ignoreCase) {
  for (char16_t p : prefix) {
    const char16_t c = *at++;
    // Checking the terminator before comparing keeps a prefix longer than the rest of the text
    // from reading past its end.
    if (c == 0) return false;
    if (ignoreCase ? FoldCase(c) != FoldCase(p) : c != p) return false;
  }
  return true;
}

// Leading space never reaches this, because Next skips white space before a token starts.
std::u16string_view TrimTrailingSpace(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

class XmlReader {
 public:
  explicit XmlReader(const char16_t* text) : pos_(text) {}

  // Parses the content (document element) or the tag and content of `node`.
  // Returns true when the element ended properly; false at the end of the text
  // or on an error (code_ then tells which).
  bool ParseElement(XmlNode* node, int depth, bool inContent);

  int32_t code() const { return code_; }
  // The failing spot when Fail ran, otherwise the current position, which is the terminator after
  // a normal end.
  const char16_t* stop() const { return stop_ ? stop_ : pos_; }

 private:
  Token Next();
  void ReadText(Token& token);
  // Overwrites any earlier code and spot, and returns false so that callers can write return
  // Fail(...).
  bool Fail(int32_t code, const char16_t* at) {
    code_ = code;
    stop_ = at;
    return false;
  }
  bool ParseTag(XmlNode* node, bool& inContent);
  bool AddPendingText(XmlNode* node, const char16_t* start, const char16_t* end, bool decode);
  bool EndTagNames(const XmlNode* node, const char16_t* endName) const;

  const char16_t* pos_;
  const char16_t* stop_ = nullptr;
  int32_t code_ = kXmlOk;
  const char16_t* pendingEndTag_ = nullptr;  // an end tag waiting for an ancestor to match it
};

// A bare word runs until white space or a character that starts another token; a lone "/" stays
// inside the word, and only "/>" ends it. One following space is swallowed, and the rest is left
// to Next.
void XmlReader::ReadText(Token& token) {
  token.kind = kTokenText;
  while (*pos_ != 0 && !IsSpace(*pos_) && *pos_ != u'<' && *pos_ != u'=' && *pos_ != u'>' &&
         !(*pos_ == u'/' && pos_[1] == u'>')) {
    ++pos_;
  }
  token.length = size_t(pos_ - token.start);
  if (IsSpace(*pos_)) ++pos_;
}

Token XmlReader::Next() {
  while (IsSpace(*pos_)) ++pos_;
  Token token;
  token.start = pos_;
  const char16_t c = *pos_;
  if (c == 0) return token;  // kTokenEnd; the position stays on the terminator
  // Verbatim openings are tried first, ignoring case, so an opening that begins with "<" is never
  // taken for a tag.
  for (int m = 0; m < kXmlMarkerCount; ++m) {
    if (StartsWith(pos_, kXmlMarkers[m].opening, true)) {
      token.kind = kTokenVerbatim;
      token.marker = m;
      token.length = kXmlMarkers[m].opening.size();
      pos_ += token.length;
      return token;
    }
  }
  // A quoted token keeps its quotes. The partner must come before the next "<", so a stray quote
  // cannot swallow the tags after it. Example: in b="x c=1> no partner is found, and the text "x
  // is read instead.
  if (c == u'"' || c == u'\'') {
    const char16_t* scan = pos_ + 1;
    while (*scan != 0 && *scan != c && *scan != u'<') ++scan;
    if (*scan == c) {
      pos_ = scan + 1;
      token.kind = kTokenQuoted;
      token.length = size_t(pos_ - token.start);
      while (IsSpace(*pos_)) ++pos_;
      return token;
    }
    // No closing quote before "<" or the end: plain text that begins with the quote.
    ++pos_;
    ReadText(token);
    return token;
  }
  // "/>" must be recognised here, before ReadText, which treats it as the end of a word.
  if (c == u'/' && pos_[1] == u'>') {
    token.kind = kTokenCloseEmpty;
    token.length = 2;
    pos_ += 2;
    return token;
  }
  if (c == u'<') {
    if (pos_[1] == u'/' || pos_[1] == u'?') {
      token.kind = pos_[1] == u'/' ? kTokenOpenEnd : kTokenOpenDeclaration;
      token.length = 2;
    } else {
      token.kind = kTokenOpen;
      token.length = 1;
    }
    pos_ += token.length;
    return token;
  }
  if (c == u'=' || c == u'>') {
    token.kind = c == u'=' ? kTokenEquals : kTokenClose;
    token.length = 1;
    ++pos_;
    return token;
  }
  ReadText(token);
  return token;
}

// A null start means no text was seen since the last tag. The run ends where the next token
// starts, so inner spaces, "=" and quoted pieces stay as written, and only trailing space is cut.
// An unknown entity is reported at start plus its offset inside the run.
bool XmlReader::AddPendingText(XmlNode* node, const char16_t* start, const char16_t* end,
                               bool decode) {
  if (!start) return true;
  const std::u16string_view raw = TrimTrailingSpace({start, size_t(end - start)});
  if (!decode) {
    AddXmlText(node, std::u16string(raw));
    return true;
  }
  std::u16string decoded;
  size_t bad = 0;
  if (!DecodeXmlEntities(raw, decoded, bad)) return Fail(kXmlUnknownEntity, start + bad);
  AddXmlText(node, std::move(decoded));
  return true;
}

// The end tag name is read in place and compared ignoring case. A delimiter must follow it, so
// "</ab>" does not close "a". The nameless document element is never matched.
bool XmlReader::EndTagNames(const XmlNode* node, const char16_t* endName) const {
  if (!node->name) return false;
  const std::u16string& name = *node->name;
  if (!StartsWith(endName, name, true)) return false;
  const char16_t after = endName[name.size()];
  return IsSpace(after) || after == u'/' || after == u'<' || after == u'=' || after == u'>';
}

// Tag state: attributes up to ">" (content follows) or "/>" (the element ends).
bool XmlReader::ParseTag(XmlNode* node, bool& inContent) {
  // In a declaration ReadText stops only at ">", so the closing "?" sticks to the last word; it is
  // cut from the last value or name. Example: in <?xml version="1.0"?> the "?" arrives as a name
  // of its own, is cut to empty, and adds no attribute.
  const bool declaration = node->declaration;
  std::optional<std::u16string_view> pendingName;
  for (;;) {
    const Token token = Next();
    // Text ending inside a tag is no error: the element and the attributes read so far stay, and a
    // name still waiting is dropped.
    if (token.kind == kTokenEnd) return false;
    if (!pendingName) {
      if (token.kind == kTokenText) {
        pendingName = token.view();
      } else if (token.kind == kTokenClose) {
        inContent = true;
        return true;
      } else if (token.kind == kTokenCloseEmpty) {
        return true;
      } else {
        return Fail(kXmlUnexpectedToken, pos_);
      }
      continue;
    }
    // A second word after a name means the first had no "="; it becomes a valueless attribute.
    if (token.kind == kTokenText) {
      AddXmlAttribute(node, *pendingName, std::nullopt);
      pendingName = token.view();
    } else if (token.kind == kTokenEquals) {
      const Token value = Next();
      if (value.kind == kTokenEnd) return false;
      if (value.kind != kTokenText && value.kind != kTokenQuoted)
        return Fail(kXmlUnexpectedToken, pos_);
      std::u16string_view raw = value.view();
      const char16_t* rawStart = value.start;
      if (declaration && !raw.empty() && raw.back() == u'?') raw.remove_suffix(1);
      // Quotes are removed only when both ends match. rawStart follows the cut, so an unknown
      // entity is reported at its own ampersand. Example: note="a&nbsp;b" gives raw a&nbsp;b and
      // bad 1, which is two past the opening quote.
      if (value.kind == kTokenQuoted && raw.size() >= 2 && raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
        ++rawStart;
      }
      std::u16string decoded;
      size_t bad = 0;
      if (!DecodeXmlEntities(raw, decoded, bad)) return Fail(kXmlUnknownEntity, rawStart + bad);
      AddXmlAttribute(node, *pendingName, std::move(decoded));
      pendingName.reset();
    } else if (token.kind == kTokenClose || token.kind == kTokenCloseEmpty) {
      std::u16string_view name = *pendingName;
      if (declaration && !name.empty() && name.back() == u'?') name.remove_suffix(1);
      if (!name.empty()) AddXmlAttribute(node, name, std::nullopt);
      // For a declaration ">" also opens content, because it has no end tag; everything after it
      // becomes its children.
      if (token.kind == kTokenClose) inContent = true;
      return true;
    } else {
      return Fail(kXmlUnexpectedToken, pos_);
    }
  }
}

bool XmlReader::ParseElement(XmlNode* node, int depth, bool inContent) {
  // The document element comes in with inContent already true and has no tag to read.
  if (!inContent) {
    if (!ParseTag(node, inContent)) return false;
    if (!inContent) return true;  // ended with "/>"
  }
  // pendingText marks where an unbroken run of words, quoted pieces and "=" began. It is flushed
  // as one text when the next tag, end tag or verbatim section starts.
  const char16_t* pendingText = nullptr;
  for (;;) {
    const Token token = Next();
    switch (token.kind) {
      case kTokenText:
      case kTokenQuoted:
      case kTokenEquals:
        if (!pendingText) pendingText = token.start;
        break;
      // Running out of text in content leaves code_ unchanged, so the tree read so far is kept;
      // for the document element this is the normal finish.
      case kTokenEnd:
        return false;
      case kTokenClose:
      case kTokenCloseEmpty:
        return Fail(kXmlUnexpectedToken, pos_);
      case kTokenOpen:
      case kTokenOpenDeclaration: {
        // Text before a child or a verbatim section is stored undecoded; only text right before an
        // end tag is decoded.
        AddPendingText(node, pendingText, token.start, false);
        pendingText = nullptr;
        const Token name = Next();
        if (name.kind == kTokenEnd) return false;
        if (name.kind != kTokenText) return Fail(kXmlNameExpected, pos_);
        // Depth is 0 at the document element, and a child is made only while depth < kXmlMaxDepth,
        // which also caps the recursion. With 256, the 256th nested <a> is added at depth 255 and
        // the 257th fails.
        if (depth >= kXmlMaxDepth) return Fail(kXmlTooDeep, pos_);
        XmlNode* child = AddXmlChild(node, name.view(), token.kind == kTokenOpenDeclaration);
        if (!ParseElement(child, depth + 1, false)) return false;
        // An unmatched end tag came back from below, so this element closes as well. If its name
        // matches, the search stops here; otherwise the tag travels further up. Reaching the
        // document element unmatched replaces code 1 with kXmlUnmatchedEndTag.
        if (pendingEndTag_) {
          if (depth == 0) return Fail(kXmlUnmatchedEndTag, pos_);
          if (EndTagNames(node, pendingEndTag_)) pendingEndTag_ = nullptr;
          return true;
        }
        break;
      }
      case kTokenOpenEnd: {
        if (!AddPendingText(node, pendingText, token.start, true)) return false;
        pendingText = nullptr;
        const Token name = Next();
        if (name.kind == kTokenEnd) return false;
        if (name.kind != kTokenText) return Fail(kXmlBadEndTag, pos_);
        const Token close = Next();
        if (close.kind == kTokenEnd) return false;
        if (close.kind != kTokenClose) return Fail(kXmlBadEndTag, pos_);
        if (EndTagNames(node, name.start)) return true;
        // The end tag names something else: record code 1 and let the ancestors look for that
        // name. This element ends here without its own end tag.
        code_ = kXmlMissingEndTag;
        pendingEndTag_ = name.start;
        return true;
      }
      case kTokenVerbatim: {
        AddPendingText(node, pendingText, token.start, false);
        pendingText = nullptr;
        const std::u16string_view closing = kXmlMarkers[token.marker].closing;
        const char16_t* end = pos_;
        while (*end != 0 && !StartsWith(end, closing, false)) ++end;
        if (*end == 0) return Fail(kXmlUnmatchedEndTag, pos_);
        AddXmlVerbatim(node, token.marker, std::u16string(pos_, size_t(end - pos_)));
        pos_ = end + closing.size();
        break;
      }
    }
  }
}

}  // namespace

XmlElement ParseXmlText(const char16_t* text, XmlParseResult* result) {
  XmlParseResult local;
  XmlParseResult& out = result ? *result : local;
  // Resetting first keeps values from an earlier call out of the result.
  out = XmlParseResult{};
  if (!text) {
    out.errorCode = kXmlNoText;
    return {};
  }
  XmlElement document = XmlElement::FromNode(new XmlNode);
  XmlReader reader(text);
  // The return value is ignored: false only means the text ended, which the document element
  // expects. Real failures show in code().
  reader.ParseElement(document.node(), 0, true);
  out.errorCode = reader.code();
  // For codes 0 and 1 the tree is returned, and line and column stay 0.
  if (out.errorCode == kXmlOk || out.errorCode == kXmlMissingEndTag) return document;
  int32_t line = 1;
  int32_t column = 1;
  for (const char16_t* p = text; p < reader.stop() && *p != 0; ++p) {
    if (*p == u'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  out.line = line;
  out.column = column;
  return {};
}

}  // namespace tolvik
