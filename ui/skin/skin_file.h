// A skin: a ".pds" text naming rectangles on the 240 x 320 window, and three
// pictures it names (Background, Buttons with the pushed looks, CacheBack drawn
// centred in the video area). Buttons are not windows: they are drawn by
// copying pixels to the window and hit-tested by coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/image.h"
#include "ui/skin/skin_button.h"

namespace tolvik {

class WindowSurface;

enum class MenuButtonId : int { kVod, kLiveList, kVodList, kSet, kHelp, kAbout, kRecord, kQuit };
inline constexpr int kMenuButtonCount = 8;
inline constexpr std::string_view kMenuButtonNames[kMenuButtonCount] = {
    "VodButton",  "LiveListButton", "VodListButton", "SetButton",
    "HelpButton", "AboutButton",    "RecordButton",  "QuitButton",
};

// Skin files larger than this are not read.
constexpr size_t kMaxSkinFileBytes = 16u << 20;
// Longest full image path kept (longer ones give no picture).
constexpr size_t kMaxSkinPath = 4095;

class SkinFile {
 public:
  SkinFile();
  virtual ~SkinFile();
  SkinFile(const SkinFile&) = delete;
  SkinFile& operator=(const SkinFile&) = delete;

  // Fills `button` from the block `name` of the skin text being loaded.
  virtual void ParseButton(std::string_view name, SkinButton& button);
  // Parses "ViewPort" and the "Files" block and loads the three pictures from
  // `directory` (which ends with a separator).
  virtual void LoadFiles(const std::u16string& directory);
  // Copies the whole Background picture to the window at (0, 0).
  virtual void DrawBackground();
  // Copies CacheBack, unscaled, centred in the ViewPort rectangle.
  virtual void DrawViewPortPicture();
  // Draws the eight menu buttons normal, then `selected` pushed when it is one of them.
  virtual void DrawMenuButtons(const SkinButton* selected);
  // True only when left < x < left + width and top < y < top + height.
  virtual bool HitTest(int x, int y, const SkinButton& button) const;
  // Copies (pushedLeft, pushedTop, width, height) of Buttons to (left, top); marks it pushed.
  virtual void DrawPushed(SkinButton& button);
  // Copies (left, top, width, height) of Background to the same place; clears the mark.
  virtual void DrawNormal(SkinButton& button);
  // Reads and parses a skin file. When it cannot be opened the path is
  // replaced by "<program directory>/Skin/VaroSkin.pds" and tried once more.
  virtual void Load(std::u16string& path);
  // The window to draw on; must be given before Load (GIF pictures become
  // bitmaps for that window).
  virtual void AttachWindow(WindowSurface* window);
  // Draws pushed the first menu button marked pushed (About, Vod, VodList,
  // LiveList, Help, Set, Record, Quit).
  virtual void RedrawPushed();

  SkinButton& MenuButton(MenuButtonId id) { return menuButtons_[static_cast<int>(id)]; }
  const SkinButton& MenuButton(MenuButtonId id) const { return menuButtons_[static_cast<int>(id)]; }
  SkinButton& ViewPort() { return viewPort_; }
  const SkinButton& ViewPort() const { return viewPort_; }
  const Rgb565Image& Background() const { return background_; }
  const Rgb565Image& Buttons() const { return buttons_; }
  const Rgb565Image& CacheBack() const { return cacheBack_; }
  const std::u16string& BackgroundPath() const { return backgroundPath_; }
  const std::u16string& ButtonsPath() const { return buttonsPath_; }
  const std::u16string& CacheBackPath() const { return cacheBackPath_; }
  WindowSurface* Window() const { return window_; }

  // The folder part of a path, with its trailing separator ('/' or '\').
  static std::u16string DirectoryOf(const std::u16string& path);
  // A wide path as a file-system path (UTF-8, '\' turned into '/').
  static std::string FileSystemPath(const std::u16string& path);
  // Reads a whole skin file; false when it cannot be read or is too large.
  static bool ReadSkinFile(const std::u16string& path, std::string& text);
  // Whether LoadFiles takes the pictures as GIF files: the Background path
  // contains ".gif" or ".GIF".
  static bool IsGifPath(const std::u16string& backgroundPath);

 protected:
  // The skin text and its "[PocketPC]" position, valid only during a load.
  void BeginText(std::string text);
  void EndText();
  // Copies a rectangle of `image` to the window, clipped to both.
  void Blit(const Rgb565Image& image, int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t dx,
            int64_t dy);

  std::string text_;
  size_t marker_ = std::string::npos;

 private:
  Rgb565Image background_;
  Rgb565Image buttons_;
  Rgb565Image cacheBack_;
  WindowSurface* window_ = nullptr;
  std::array<SkinButton, kMenuButtonCount> menuButtons_{};
  std::u16string backgroundPath_;
  std::u16string buttonsPath_;
  std::u16string cacheBackPath_;
  SkinButton viewPort_;
};

}  // namespace tolvik
