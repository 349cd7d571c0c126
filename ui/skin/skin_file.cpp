/*
 * Loads a skin text, fills the menu-button, ViewPort and file-name settings from it, loads the
 * three named pictures and draws by copying rectangles of them onto an attached window. Load reads
 * the text, with one fallback to a default skin, keeps it in text_ and marker_ only between
 * BeginText and EndText while ParseButton and LoadFiles read their blocks, and then marks Vod
 * pushed. Every drawing call goes through Blit, which does nothing without a window or a picture
 * and clips to both; the isPushed marks let RedrawPushed repeat what was last drawn pushed.
 */
#include "ui/skin/skin_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_converter.h"
#include "platform/window_surface.h"
#include "shell/settings.h"
#include "ui/skin/gif_image.h"
#include "ui/skin/skin_bitmap_file.h"
#include "ui/skin/skin_text.h"

namespace tolvik {
namespace {

constexpr std::string_view kFileKeys[3] = {"Background=", "Buttons=", "CacheBack="};
constexpr size_t kMaxFileValueChars = 254;

// Drawing order of the menu buttons and the order RedrawPushed tests them in.
constexpr MenuButtonId kMenuDrawOrder[kMenuButtonCount] = {
    MenuButtonId::kAbout, MenuButtonId::kVod, MenuButtonId::kVodList, MenuButtonId::kLiveList,
    MenuButtonId::kHelp,  MenuButtonId::kSet, MenuButtonId::kRecord,  MenuButtonId::kQuit,
};

// GIF pictures are converted for the given window; when ToBitmap yields nothing the picture is
// empty.
Rgb565Image LoadPicture(const std::u16string& path, bool gif, const WindowSurface* window) {
  if (path.empty()) return {};
  const std::string fsPath = SkinFile::FileSystemPath(path);
  if (!gif) return LoadBitmapFile(fsPath);
  GifImage image(fsPath, GifImage::kFormatGif);
  auto bitmap = image.ToBitmap(window);
  return bitmap ? std::move(*bitmap) : Rgb565Image{};
}

}  // namespace

SkinFile::SkinFile() { MenuButton(MenuButtonId::kVod).isPushed = 1; }

SkinFile::~SkinFile() = default;

void SkinFile::ParseButton(std::string_view name, SkinButton& button) {
  ParseSkinButton(text_, marker_, name, button);
}

void SkinFile::LoadFiles(const std::u16string& directory) {
  ParseButton("ViewPort", viewPort_);
  const SkinBlock files = FindSkinBlock(text_, marker_, "Files");
  std::u16string* paths[3] = {&backgroundPath_, &buttonsPath_, &cacheBackPath_};
  for (int i = 0; i < 3; ++i) {
    // Cleared first so a key missing from this skin does not keep a path from an earlier load.
    paths[i]->clear();
    auto value = FindSkinValue(text_, files, kFileKeys[i]);
    // The raw value, the converted name and the joined path each have a length limit; past any of
    // them the path stays empty and so does the picture.
    if (!value || value->raw.empty() || value->raw.size() > kSkinFileValueMax) continue;
    const std::u16string name = AnsiToWide(value->raw);
    if (name.size() > kMaxFileValueChars) continue;
    std::u16string full = directory + name;
    if (full.size() > kMaxSkinPath) continue;
    *paths[i] = std::move(full);
  }
  // One choice for all three pictures, made from the Background name alone.
  const bool gif = IsGifPath(backgroundPath_);
  background_ = LoadPicture(backgroundPath_, gif, window_);
  buttons_ = LoadPicture(buttonsPath_, gif, window_);
  cacheBack_ = LoadPicture(cacheBackPath_, gif, window_);
}

void SkinFile::DrawBackground() {
  Blit(background_, 0, 0, background_.Width(), background_.Height(), 0, 0);
}

void SkinFile::DrawViewPortPicture() {
  if (cacheBack_.IsEmpty()) return;
  // Centred in 64 bits; a picture larger than the port gives a negative offset, e.g. left 10,
  // width 6 and a picture 10 wide: 10 + (6 - 10) / 2 = 8.
  const int64_t x = int64_t{viewPort_.left} + (int64_t{viewPort_.width} - cacheBack_.Width()) / 2;
  const int64_t y = int64_t{viewPort_.top} + (int64_t{viewPort_.height} - cacheBack_.Height()) / 2;
  Blit(cacheBack_, 0, 0, cacheBack_.Width(), cacheBack_.Height(), x, y);
}

void SkinFile::DrawMenuButtons(const SkinButton* selected) {
  // Drawing all normal first restores whatever was pushed and clears its mark; the selected button
  // is then matched by address, so an equal copy is not drawn pushed.
  for (MenuButtonId id : kMenuDrawOrder) DrawNormal(MenuButton(id));
  for (MenuButtonId id : kMenuDrawOrder) {
    if (selected == &MenuButton(id)) {
      DrawPushed(MenuButton(id));
      break;
    }
  }
}

bool SkinFile::HitTest(int x, int y, const SkinButton& button) const {
  // The sums are taken in 64 bits so left + width cannot overflow.
  return button.left < x && x < int64_t{button.left} + button.width && button.top < y &&
         y < int64_t{button.top} + button.height;
}

void SkinFile::DrawPushed(SkinButton& button) {
  Blit(buttons_, button.pushedLeft, button.pushedTop, button.width, button.height, button.left,
       button.top);
  // Marked pushed even when Blit draws nothing.
  button.isPushed = 1;
}

void SkinFile::DrawNormal(SkinButton& button) {
  Blit(background_, button.left, button.top, button.width, button.height, button.left, button.top);
  button.isPushed = 0;
}

void SkinFile::Load(std::u16string& path) {
  std::string text;
  // `path` is rewritten to the fallback before the second try, so the caller sees which file was
  // tried last; when both fail nothing is parsed and earlier settings stay.
  if (!ReadSkinFile(path, text)) {
    std::u16string directory;
    GetProgramDirectory(directory);
    path = directory + u"/Skin/VaroSkin.pds";
    if (!ReadSkinFile(path, text)) return;
  }
  BeginText(std::move(text));
  for (int i = 0; i < kMenuButtonCount; ++i) ParseButton(kMenuButtonNames[i], menuButtons_[i]);
  // Pictures are looked up beside the file actually read, fallback included.
  LoadFiles(DirectoryOf(path));
  EndText();
  // Parsing refilled every menu button, so Vod's initial pushed mark is set again.
  MenuButton(MenuButtonId::kVod).isPushed = 1;
}

void SkinFile::AttachWindow(WindowSurface* window) { window_ = window; }

void SkinFile::RedrawPushed() {
  for (MenuButtonId id : kMenuDrawOrder) {
    if (MenuButton(id).isPushed == 1) {
      DrawPushed(MenuButton(id));
      return;
    }
  }
}

std::u16string SkinFile::DirectoryOf(const std::u16string& path) {
  // The separator is kept; a bare file name gives an empty directory.
  const size_t last = path.find_last_of(u"/\\");
  return last == std::u16string::npos ? std::u16string() : path.substr(0, last + 1);
}

std::string SkinFile::FileSystemPath(const std::u16string& path) {
  std::string out = WideToUtf8(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool SkinFile::ReadSkinFile(const std::u16string& path, std::string& text) {
  if (path.empty()) return false;
  std::FILE* file = std::fopen(FileSystemPath(path).c_str(), "rb");
  if (!file) return false;
  std::string bytes;
  char chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.append(chunk, n);
    if (bytes.size() > kMaxSkinFileBytes) {
      tooLarge = true;
      break;
    }
  }
  // A read error or an over-size file leaves `text` untouched.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge || failed) return false;
  text = std::move(bytes);
  return true;
}

bool SkinFile::IsGifPath(const std::u16string& backgroundPath) {
  // Only these two spellings count, anywhere in the path: ".Gif" is not taken.
  return backgroundPath.find(u".gif") != std::u16string::npos ||
         backgroundPath.find(u".GIF") != std::u16string::npos;
}

void SkinFile::BeginText(std::string text) {
  text_ = std::move(text);
  marker_ = FindSkinMarker(text_);
}

void SkinFile::EndText() {
  text_.clear();
  text_.shrink_to_fit();
  marker_ = std::string::npos;
}

void SkinFile::Blit(const Rgb565Image& image, int64_t sx, int64_t sy, int64_t w, int64_t h,
                    int64_t dx, int64_t dy) {
  if (!window_ || image.IsEmpty()) return;
  CopyBlock block{sx, sy, w, h, dx, dy};
  // ClipCopyBlock trims the block to both the picture and the window; false means nothing is left
  // to draw, and the int casts apply only to clipped values.
  if (!ClipCopyBlock(block, image.Width(), image.Height(), window_->Width(), window_->Height())) {
    return;
  }
  window_->DrawImage(static_cast<int>(block.dx), static_cast<int>(block.dy), image,
                     static_cast<int>(block.sx), static_cast<int>(block.sy),
                     static_cast<int>(block.w), static_cast<int>(block.h));
}

}  // namespace tolvik
