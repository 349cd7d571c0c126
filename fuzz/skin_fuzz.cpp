// Loads arbitrary text as a player skin, draws every button pushed and normal,
// hit-tests, and builds the skin tool's report of it.
#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/window_surface.h"
#include "ui/skin/player_skin.h"
#include "ui/skin/skin_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tolvik::ImageSurface window(240, 320);
  tolvik::PlayerSkin skin;
  skin.AttachWindow(&window);
  skin.LoadText(text, u"/nonexistent-skin-folder/");
  skin.DrawBackground();
  skin.DrawViewPortPicture();
  skin.RedrawPushed();
  for (int i = 0; i < tolvik::kPlayerButtonCount; ++i) {
    tolvik::SkinButton& b = skin.Button(static_cast<tolvik::PlayerButtonId>(i));
    skin.DrawPushed(b);
    skin.DrawNormal(b);
    // A point just inside the button (the skin's numbers may be anything).
    (void)skin.HitTest(b.left < INT_MAX ? b.left + 1 : b.left, b.top < INT_MAX ? b.top + 1 : b.top,
                       b);
  }
  (void)tolvik::CheckSkinText(text, u"/nonexistent-skin-folder/");
  return 0;
}
