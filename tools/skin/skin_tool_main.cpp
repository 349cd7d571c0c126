// tolvik-skin: shows skins and GIF pictures the way the client reads them.
//
//   tolvik-skin check FILE.pds [--strict]   JSON of every block and value, with warnings
//   tolvik-skin gif FILE.gif OUT.ppm        decode with the client's GIF decoder
//   tolvik-skin render FILE.pds OUT.png [--zoom N] [--normal] [--no-outline]
//                                            background, every button pushed, rectangles outlined
//                                            (skin buttons magenta, photo yellow, video area green,
//                                            the window's own controls blue, quit zone red)
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text_converter.h"
#include "platform/window_surface.h"
#include "ui/skin/gif_image.h"
#include "ui/skin/player_skin.h"
#include "ui/skin/skin_report.h"

namespace tolvik {
namespace {

// Help text for --help; the exit statuses it lists are those returned by Usage (2) and by Check,
// Gif and Render (1).
constexpr char kHelp[] =
    "Usage: tolvik-skin check FILE.pds [--strict]\n"
    "  or:  tolvik-skin gif FILE.gif OUT.ppm\n"
    "  or:  tolvik-skin render FILE.pds OUT.png [--zoom N] [--normal] [--no-outline]\n"
    "Shows Tolvik skins and GIF pictures exactly the way the client reads them.\n"
    "\n"
    "Commands:\n"
    "  check FILE.pds           print every block and value of the skin as JSON;\n"
    "                           warnings go to standard error\n"
    "  gif FILE.gif OUT.ppm     decode a GIF picture with the client's own decoder\n"
    "  render FILE.pds OUT.png  draw the background, the video area and every\n"
    "                           button pushed, with the rectangles outlined (skin\n"
    "                           buttons magenta, photo button yellow, video area\n"
    "                           green, the window's own controls blue, the quit\n"
    "                           zone red)\n"
    "\n"
    "Options:\n"
    "  --strict                 check: exit with 1 when there is any warning\n"
    "  --zoom N                 render: draw N times larger (1 to 8)\n"
    "  --normal                 render: leave the buttons up\n"
    "  --no-outline             render: draw no outlines\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written (or\n"
    "check --strict found warnings), 2 on a wrong command line.\n";

// Every malformed command line ends here with exit status 2.
int Usage() {
  std::fputs("tolvik-skin: wrong command line (see tolvik-skin --help)\n", stderr);
  return 2;
}

int Check(const std::string& file, bool strict) {
  // The UTF-8 path is converted to the wide string the skin reader takes.
  const SkinReport report = CheckSkinFile(Utf8ToWide(file));
  std::fputs(report.json.c_str(), stdout);
  for (const std::string& w : report.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  // An unreadable file fails even without --strict; the JSON and warnings are printed first
  // regardless.
  if (!report.readable) return 1;
  return strict && !report.warnings.empty() ? 1 : 0;
}

int Gif(const std::string& file, const std::string& out) {
  GifImage gif(file);
  if (!gif.IsLoaded()) {
    // Adds ": reason" only when the decoder reports one.
    std::fprintf(stderr, "%s: no image%s%s\n", file.c_str(), gif.LastError().empty() ? "" : ": ",
                 gif.LastError().c_str());
    return 1;
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "%s: cannot write\n", out.c_str());
    return 1;
  }
  // Binary PPM header (width, height, maximum value 255), followed by raw RGB rows.
  std::fprintf(f, "P6\n%d %d\n255\n", gif.Width(), gif.Height());
  std::string row(static_cast<size_t>(gif.Width()) * 3, '\0');
  for (int y = 0; y < gif.Height(); ++y) {
    for (int x = 0; x < gif.Width(); ++x) {
      const uint8_t* e = gif.PaletteEntry(gif.PixelIndex(x, y));
      // Entry bytes 2, 1 and 0 become red, green and blue, so each palette entry holds them in
      // blue, green, red order.
      row[x * 3] = static_cast<char>(e[2]);
      row[x * 3 + 1] = static_cast<char>(e[1]);
      row[x * 3 + 2] = static_cast<char>(e[0]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  // Success depends on fclose, where buffered write errors surface.
  const bool ok = std::fclose(f) == 0;
  // The size summary goes to standard error even when closing the file failed.
  std::fprintf(stderr, "%s: %d x %d, transparent index %d\n", file.c_str(), gif.Width(),
               gif.Height(), gif.TransparentIndex());
  return ok ? 0 : 1;
}

// Expands a 5-6-5 pixel to 8 bits per channel by scaling each field to 0-255; 0xF800 gives (255,
// 0, 0) and 0x07E0 gives (0, 255, 0).
QColor Rgb(uint16_t p) {
  return QColor(((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31);
}

int Render(const std::string& file, const std::string& out, int zoom, bool pushed, bool outline) {
  // The skin draws into a fixed 240x320 surface, the size used for all later pixel and outline
  // work.
  ImageSurface window(240, 320);
  PlayerSkin skin;
  skin.AttachWindow(&window);
  std::u16string path = Utf8ToWide(file);
  std::string text;
  // A read failure is caught here, before Load, whose result is not used.
  if (!SkinFile::ReadSkinFile(path, text)) {
    std::fprintf(stderr, "%s: cannot read\n", file.c_str());
    return 1;
  }
  skin.Load(path);
  skin.DrawBackground();
  skin.DrawViewPortPicture();
  if (pushed) {
    // Draws every PTZ button and then the photo button in its pushed state over the background.
    for (const PtzButton& ptz : kPtzButtons) skin.DrawPushed(skin.Button(ptz.id));
    skin.DrawPushed(skin.Button(PlayerButtonId::kControlPhoto));
  }
  QImage image(240, 320, QImage::Format_RGB32);
  for (int y = 0; y < 320; ++y) {
    // Each surface pixel is a 16-bit 5-6-5 value converted through Rgb.
    for (int x = 0; x < 240; ++x) image.setPixelColor(x, y, Rgb(window.Image().At(x, y)));
  }
  // FastTransformation repeats pixels, so each skin pixel becomes a zoom x zoom block and the
  // outlines below line up with them.
  image = image.scaled(240 * zoom, 320 * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (outline) {
    QPainter painter(&image);
    auto box = [&](const SkinButton& b, QColor colour) {
      // Buttons with no width or height get no outline.
      if (b.width <= 0 || b.height <= 0) return;
      painter.setPen(colour);
      // The -1 keeps the outline of a w-wide button within its w * zoom pixels, since drawRect
      // with a one-pixel pen covers one pixel more than the given size.
      painter.drawRect(b.left * zoom, b.top * zoom, b.width * zoom - 1, b.height * zoom - 1);
    };
    box(skin.ViewPort(), QColor(0, 200, 0));
    for (const PtzButton& ptz : kPtzButtons) box(skin.Button(ptz.id), QColor(255, 0, 255));
    box(skin.Button(PlayerButtonId::kControlPhoto), QColor(255, 200, 0));
    auto rect = [](int left, int top, int width, int height) {
      SkinButton b;
      b.left = left;
      b.top = top;
      b.width = width;
      b.height = height;
      return b;
    };
    // The window's own pieces: labels, channel box and buttons, and the quit zone.
    const SkinButton controls[] = {rect(1, 27, 40, 15),   rect(44, 26, 72, 21),
                                   rect(120, 26, 65, 21), rect(188, 26, 48, 21),
                                   rect(4, 249, 128, 15), rect(130, 249, 110, 15)};
    for (const SkinButton& c : controls) box(c, QColor(0, 160, 255));
    // The quit zone in the top right corner, ending at x = 237 of 240.
    box(rect(212, 2, 25, 25), QColor(255, 40, 40));
  }
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "%s: cannot write\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tolvik

int main(int argc, char** argv) {
  // --help and --version are recognised only as the sole argument.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(tolvik::kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tolvik-skin %s\n", TOLVIK_VERSION);
    return 0;
  }
  if (argc < 3) return tolvik::Usage();
  const std::string command = argv[1];
  if (command == "check") {
    // Only the argument right after the file is tested for --strict; anything else there or later
    // is ignored.
    bool strict = argc > 3 && std::strcmp(argv[3], "--strict") == 0;
    return tolvik::Check(argv[2], strict);
  }
  // gif takes exactly the input and output file.
  if (command == "gif" && argc == 4) return tolvik::Gif(argv[2], argv[3]);
  if (command == "render" && argc >= 4) {
    int zoom = 1;
    bool pushed = true, outline = true;
    for (int i = 4; i < argc; ++i) {
      // Without a following value, --zoom falls through to the last else and is a usage error.
      if (std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
        // atoi gives 0 for text that is no number, which the range check rejects.
        zoom = std::atoi(argv[++i]);
        if (zoom < 1 || zoom > 8) return tolvik::Usage();
      } else if (std::strcmp(argv[i], "--normal") == 0) {
        pushed = false;
      } else if (std::strcmp(argv[i], "--no-outline") == 0) {
        outline = false;
      } else {
        return tolvik::Usage();
      }
    }
    // QImage writes PNG files without a display or an application object.
    return tolvik::Render(argv[2], argv[3], zoom, pushed, outline);
  }
  return tolvik::Usage();
}
