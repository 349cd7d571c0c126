/*
 * Implements the player skin on top of SkinFile. A load reads the skin text, parses the seventeen
 * button blocks in kPlayerButtonNames order, then the wall key, then the picture files, all
 * between BeginText and EndText.
 */
#include "ui/skin/player_skin.h"

#include "platform/app_folder.h"
#include "platform/text_converter.h"

namespace tolvik {

PlayerSkin::~PlayerSkin() = default;

void PlayerSkin::Load(std::u16string& path) {
  std::string text;
  if (!ReadSkinFile(path, text)) return;
  LoadText(std::move(text), DirectoryOf(path));
}

void PlayerSkin::LoadText(std::string text, const std::u16string& directory) {
  BeginText(std::move(text));
  for (int i = 0; i < kPlayerButtonCount; ++i) ParseButton(kPlayerButtonNames[i], buttons_[i]);
  ParseButton(kWallButtonName, wallButton_);
  LoadFiles(directory);
  EndText();
}

void PlayerSkin::RedrawPushed() {
  SkinButton& play = Button(PlayerButtonId::kPlay);
  // Only an isPushed value of exactly 1 triggers the redraw.
  if (play.isPushed == 1) DrawPushed(play);
}

void PlayerSkin::DrawWallButton(bool shown) {
  if (!HasWallButton()) return;
  if (shown) {
    DrawPushed(wallButton_);
  } else {
    DrawNormal(wallButton_);
  }
}

std::u16string PlayerSkin::DefaultPath() {
  // substr(1) drops the leading slash, so ReadablePath receives a relative path.
  return Utf8ToWide(ReadablePath(WideToUtf8(std::u16string(kPlayerSkinRelativePath.substr(1)))));
}

}  // namespace tolvik
