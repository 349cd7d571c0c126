// Runs a raw H.264 (Annex B) file through the client's decoder and picture
// path into 240 x 192 pictures, as the player does for every frame, and
// prints the frame count and the time taken.
//   tolvik-picture-path CLIP [--full-screen | --decode-only]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "media/annexb.h"
#include "media/decode_stage.h"
#include "media/video_decoder.h"
#include "media/video_presenter.h"
#include "platform/screen_metrics.h"
#include "platform/window_surface.h"

int main(int argc, char** argv) {
  using namespace tolvik;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLIP [--full-screen | --decode-only]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const bool fullScreen = argc > 2 && std::strcmp(argv[2], "--full-screen") == 0;
  const bool decodeOnly = argc > 2 && std::strcmp(argv[2], "--decode-only") == 0;

  const auto start = std::chrono::steady_clock::now();
  ImageSurface surface(240, 320);
  FixedScreenMetrics screen(240, 320);
  VideoPresenter presenter(&surface, screen);
  DecodeStage stage(presenter);
  presenter.SetFullScreen(fullScreen);
  if (decodeOnly) presenter.SetLayoutMode(0);  // decoded, not drawn
  // Frames are handed over one by one from the player's buffer, as the queue does.
  std::vector<uint8_t> frame;
  frame.reserve(1 << 20);
  int frames = 0;
  for (const AccessUnitSpan& unit : SplitAccessUnits(bytes.data(), bytes.size())) {
    frame.assign(bytes.begin() + unit.offset, bytes.begin() + unit.offset + unit.length);
    stage.PresentFrame(frame.data(), static_cast<int>(frame.size()), 0);
    ++frames;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("frames %d seconds %.3f size %dx%d\n", frames, seconds, stage.PictureWidth(),
              stage.PictureHeight());
  return frames > 0 ? 0 : 1;
}
