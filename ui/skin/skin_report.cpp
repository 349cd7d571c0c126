/*
 * Builds a JSON report of how a skin text is parsed, along with warnings for the traps in its
 * grammar. CheckSkinFile reads the file and passes its text to CheckSkinText, which runs a
 * one-shot Reporter. Run first finds the marker, then loads the text into a PlayerSkin attached to
 * a 240 x 320 surface. It then emits one entry per player button and for ViewPort through Block,
 * and finally the Files section. Block and Files compare the parsed values with the raw text,
 * searched again through the skin_text functions. Warnings collect in report_ while the JSON is
 * built and are appended last.
 */
#include "ui/skin/skin_report.h"

#include <cstdio>
#include <string_view>

#include "platform/text_converter.h"
#include "platform/window_surface.h"
#include "shell/json_string.h"
#include "ui/skin/player_skin.h"
#include "ui/skin/skin_text.h"

namespace tolvik {
namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

std::string Quote(std::string_view text) { return JsonString(std::string(text)); }

// The UTF-16 text is converted to UTF-8 before quoting, so every string in the report is 8-bit.
std::string Quote(const std::u16string& text) { return Quote(WideToUtf8(text)); }

// Holds the state of one report. Run is meant to be called once, because it moves report_ out at
// its end.
class Reporter {
 public:
  Reporter(const std::string& text, const std::u16string& directory, const std::u16string& path)
      : text_(text), directory_(directory), path_(path), window_(kScreenWidth, kScreenHeight) {}

  SkinReport Run();

 private:
  void Warn(std::string message) { report_.warnings.push_back(std::move(message)); }
  // What the client does with a block.
  enum class Use { kParsedOnly, kControl, kSnapshot, kViewPort };
  std::string Block(std::string_view name, const SkinButton& b, Use use, int controlCode = 0);
  void CheckPushedOrder(std::string_view name, const SkinBlock& block);
  std::string Files();

  // This is a reference, so the text must outlive the Reporter. CheckSkinText's temporary Reporter
  // ends before the call returns.
  const std::string& text_;
  std::u16string directory_;
  std::u16string path_;
  ImageSurface window_;
  PlayerSkin skin_;
  // Stays npos until Run searches for the marker. While it is npos, FindSkinBlock returns
  // not-found blocks, and Block and Files skip their block warnings.
  size_t marker_ = std::string::npos;
  SkinReport report_;
};

// Warns about two kinds of silent misreads. A pushed key written before its plain key captures the
// plain key's search. A value longer than kSkinValueMax is cut by ParseSkinButton.
void Reporter::CheckPushedOrder(std::string_view name, const SkinBlock& block) {
  const std::pair<std::string_view, std::string_view> pairs[] = {{"Left=", "PushedLeft="},
                                                                 {"Top=", "PushedTop="}};
  for (const auto& [plain, pushed] : pairs) {
    auto p = FindSkinValue(text_, block, plain);
    auto q = FindSkinValue(text_, block, pushed);
    // "Left=" is found inside "PushedLeft=" when the pushed key comes first. For example, with
    // "PushedLeft=" at 100, "Left=" is found at 106, which is 100 + (11 - 5).
    if (p && q && p->keyPos == q->keyPos + (pushed.size() - plain.size())) {
      Warn("block \"" + std::string(name) + "\": \"" + std::string(pushed) + "\" comes before \"" +
           std::string(plain) + "\", so both read the pushed value");
    }
  }
  for (std::string_view key : kSkinButtonKeys) {
    auto v = FindSkinValue(text_, block, key);
    if (v && v->raw.size() > kSkinValueMax) {
      Warn("block \"" + std::string(name) + "\": the value of \"" + std::string(key) +
           "\" is longer than 99 bytes and is cut");
    }
  }
}

// Returns one JSON object for a button block. Warnings come only once the marker exists, and the
// placement checks apply only to blocks the client uses (any Use other than kParsedOnly).
std::string Reporter::Block(std::string_view name, const SkinButton& b, Use use, int controlCode) {
  const bool used = use != Use::kParsedOnly;
  const SkinBlock block = FindSkinBlock(text_, marker_, name);
  const std::string quoted = "\"" + std::string(name) + "\"";
  if (marker_ != std::string::npos) {
    if (!block.Found()) {
      // A missing block warns only when it is used; a parsed-only block missing is reported just
      // through "found": false.
      if (used) Warn("block " + quoted + " not found: all its values are 0");
    } else if (!block.HasEnd()) {
      Warn("block " + quoted + " has no empty line after it: all its values are 0");
    } else {
      // A real block name is preceded by '[', a newline or the start of the text, and followed by
      // ']' or '\r'. Any other neighbour means the first match lies inside longer text. For
      // example, "Zoom" found in "ZoomIn" has 'I' after it.
      const char before = block.begin > 0 ? text_[block.begin - 1] : '\n';
      const size_t after = block.begin + name.size();
      const char next = after < text_.size() ? text_[after] : '\n';
      if ((before != '[' && before != '\n') || (next != ']' && next != '\r')) {
        Warn("block " + quoted + " is matched inside other text at offset " +
             std::to_string(block.begin));
      }
      CheckPushedOrder(name, block);
    }
  }
  // Checks the parsed values only when the block has an empty line after it. Otherwise every value
  // is 0 and has already been warned about.
  if (used && block.HasEnd()) {
    if (b.width <= 0 || b.height <= 0) Warn("block " + quoted + " has no area");
    // Sums are taken in 64 bits, so huge parsed values cannot overflow int. For example, left 200
    // with width 50 gives 250, which is more than 240 and warns.
    if (b.left < 0 || b.top < 0 || int64_t{b.left} + b.width > kScreenWidth ||
        int64_t{b.top} + b.height > kScreenHeight) {
      Warn("block " + quoted + " reaches outside the 240 x 320 window");
    }
    const auto& buttons = skin_.Buttons();
    // The pushed rectangle is checked against the Buttons picture. The check is skipped for
    // ViewPort and when Buttons did not load, since then there is no size to compare with.
    if (use != Use::kViewPort && !buttons.IsEmpty() &&
        (b.pushedLeft < 0 || b.pushedTop < 0 || int64_t{b.pushedLeft} + b.width > buttons.Width() ||
         int64_t{b.pushedTop} + b.height > buttons.Height())) {
      Warn("block " + quoted + ": its pushed rectangle reaches outside the Buttons picture");
    }
  }
  std::string out = "    {\"name\": " + quoted +
                    ", \"found\": " + (block.Found() ? "true" : "false") +
                    ", \"offset\": " + (block.Found() ? std::to_string(block.begin) : "null") +
                    ", \"hasEmptyLineAfter\": " + (block.HasEnd() ? "true" : "false");
  if (use == Use::kControl) out += ", \"controlCode\": " + std::to_string(controlCode);
  if (use == Use::kSnapshot) out += ", \"use\": \"snapshot\"";
  if (use == Use::kViewPort) out += ", \"use\": \"video area\"";
  auto field = [&](std::string_view key, int64_t v) {
    out += ", \"" + std::string(key) + "\": " + std::to_string(v);
  };
  // Each placement key writes its field through its member pointer, in table order.
  for (const SkinNumberKey& key : kSkinPlacementKeys) field(key.name, b.*key.field);
  field("IsVertical", b.isVertical);
  field("StepSign", b.stepSign);
  field("BigStep", b.bigStep);
  out += ", \"Font\": " + Quote(b.fontName);
  for (const SkinNumberKey& key : kSkinFontKeys) field(key.name, b.*key.field);
  field("ScrollText", b.scrollText);
  return out + "}";
}

// Reports the three pictures of the Files block. The kind comes from whether the Background path
// counts as GIF. Warnings about missing, overlong or unloaded pictures are given only when the
// block has an end.
std::string Reporter::Files() {
  const SkinBlock files = FindSkinBlock(text_, marker_, "Files");
  if (marker_ != std::string::npos) {
    if (!files.Found()) {
      Warn("block \"Files\" not found: the skin has no pictures");
    } else if (!files.HasEnd()) {
      Warn("block \"Files\" has no empty line after it: the skin has no pictures");
    }
  }
  const bool gif = SkinFile::IsGifPath(skin_.BackgroundPath());
  std::string out = "  \"files\": {\"kind\": " + std::string(gif ? "\"gif\"" : "\"bitmap\"");
  struct Slot {
    const char* key;
    const std::u16string& path;
    const Rgb565Image& image;
  } slots[] = {{"Background", skin_.BackgroundPath(), skin_.Background()},
               {"Buttons", skin_.ButtonsPath(), skin_.Buttons()},
               {"CacheBack", skin_.CacheBackPath(), skin_.CacheBack()}};
  for (const Slot& slot : slots) {
    const std::string key = std::string(slot.key) + "=";
    auto value = FindSkinValue(text_, files, key);
    out += ", \"" + std::string(slot.key) + "\": {\"value\": ";
    // The raw value is converted from the 8-bit code page before quoting. A missing key becomes
    // null.
    out += value ? Quote(AnsiToWide(value->raw)) : "null";
    out += ", \"path\": " + Quote(slot.path);
    out += ", \"loaded\": " + std::string(slot.image.IsEmpty() ? "false" : "true");
    out += ", \"width\": " + std::to_string(slot.image.Width());
    out += ", \"height\": " + std::to_string(slot.image.Height()) + "}";
    if (files.HasEnd()) {
      if (!value) {
        Warn("\"Files\" has no \"" + key + "\": that picture is missing");
      } else if (value->raw.size() > kSkinFileValueMax) {
        Warn("\"" + key + "\" is longer than 259 bytes and is ignored");
      } else if (slot.image.IsEmpty()) {
        Warn("picture " + Quote(slot.path) + " could not be loaded as a " +
             (gif ? "GIF" : "bitmap") + " file");
      }
    }
  }
  std::u16string lower = skin_.BackgroundPath();
  // Lowercases ASCII only. If the lowercased name contains ".gif" but IsGifPath said no (for
  // example ".Gif"), the mixed case is what made the skin read as bitmaps.
  for (auto& c : lower) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if (!gif && lower.find(u".gif") != std::u16string::npos) {
    Warn(
        "the Background name has \".gif\" in mixed case: only \".gif\" and \".GIF\" count, so all "
        "three pictures are read as bitmap files");
  }
  const auto& back = skin_.Background();
  // Warns only for a picture that did load, since an empty image has nothing to compare.
  if (!back.IsEmpty() && (back.Width() < kScreenWidth || back.Height() < kScreenHeight)) {
    Warn("the Background picture is smaller than 240 x 320: part of the window stays undrawn");
  }
  return out + "}";
}

// The marker is found before any block so that Block and Files see it. The skin gets its window
// before the text is loaded.
SkinReport Reporter::Run() {
  report_.readable = true;
  marker_ = FindSkinMarker(text_);
  if (marker_ == std::string::npos) Warn("no \"[PocketPC]\" in the text: nothing is read");
  skin_.AttachWindow(&window_);
  skin_.LoadText(text_, directory_);

  std::string json = "{\n  \"file\": " + Quote(path_) + ",\n  \"readable\": true,\n  \"marker\": " +
                     (marker_ == std::string::npos ? "null" : std::to_string(marker_)) +
                     ",\n  \"blocks\": [\n";
  for (int i = 0; i < kPlayerButtonCount; ++i) {
    const auto id = static_cast<PlayerButtonId>(i);
    // Picks the role of each button. kControlPhoto is a snapshot, buttons listed in kPtzButtons
    // are controls with their control code, and all others are only parsed and get no placement
    // checks.
    Use use = id == PlayerButtonId::kControlPhoto ? Use::kSnapshot : Use::kParsedOnly;
    int code = 0;
    for (const PtzButton& ptz : kPtzButtons) {
      if (ptz.id == id) {
        use = Use::kControl;
        code = ptz.controlCode;
      }
    }
    json += Block(kPlayerButtonNames[i], skin_.Button(id), use, code) + ",\n";
  }
  // ViewPort comes last, with no trailing comma, which closes the blocks array.
  json += Block("ViewPort", skin_.ViewPort(), Use::kViewPort) + "\n  ],\n";
  json += Files() + ",\n  \"warnings\": [";
  for (size_t i = 0; i < report_.warnings.size(); ++i) {
    // The first warning starts a new line, and each later one is preceded by a comma.
    json += (i ? ",\n    " : "\n    ") + Quote(report_.warnings[i]);
  }
  // An empty warnings list closes as "[]" on the same line.
  json += report_.warnings.empty() ? "]\n}\n" : "\n  ]\n}\n";
  report_.json = std::move(json);
  return std::move(report_);
}

}  // namespace

SkinReport CheckSkinText(const std::string& text, const std::u16string& directory,
                         const std::u16string& displayPath) {
  return Reporter(text, directory, displayPath).Run();
}

// An unreadable file yields readable false and a short JSON with the single warning. Otherwise the
// pictures are looked up in the file's own directory.
SkinReport CheckSkinFile(const std::u16string& path) {
  std::string text;
  if (!SkinFile::ReadSkinFile(path, text)) {
    SkinReport report;
    report.warnings.push_back("the file cannot be read");
    report.json = "{\n  \"file\": " + Quote(path) +
                  ",\n  \"readable\": false,\n  \"warnings\": [\"the file cannot be read\"]\n}\n";
    return report;
  }
  return CheckSkinText(text, SkinFile::DirectoryOf(path), path);
}

}  // namespace tolvik
