// Converter, scalers and the fused convert-and-scale path at common source
// sizes into the 240 x 192 video area (and a turned 240 x 320 full screen).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "media/fused_picture.h"
#include "media/rgb565_scaler.h"
#include "media/yuv_converter.h"

namespace tolvik {
namespace {

// One random 4:2:0 test picture of a given size: the full-size Y plane, U and V at half width and
// half height, and the same picture already converted to RGB565 for the scaler benchmarks.
struct Source {
  int width;
  int height;
  std::vector<uint8_t> y, u, v;
  std::vector<uint16_t> rgb;
  // Borrows the Source's planes without copying, so the Source must outlive the returned picture.
  YuvPicture Picture() const {
    return YuvPicture{y.data(), u.data(), v.data(), width, width / 2, width, height};
  }
};

// Sources are created once per size and never freed, and the vector holds pointers, so a reference
// returned here stays valid when later sizes are added and across every benchmark that uses the
// same size.
const Source& SourceOf(int width, int height) {
  static std::vector<Source*> sources;
  for (Source* s : sources) {
    if (s->width == width && s->height == height) return *s;
  }
  auto* s = new Source{width, height, {}, {}, {}, {}};
  // Seeded from the size, so each size gets the same noise on every run: 352 x 288 gives 352 * 31
  // + 288 = 11200.
  std::mt19937 random(width * 31 + height);
  s->y.resize(static_cast<size_t>(width) * height);
  // Quarter-size chroma planes: 352 x 288 gives 176 * 144 = 25344 samples each.
  s->u.resize(static_cast<size_t>(width / 2) * (height / 2));
  s->v.resize(s->u.size());
  for (auto* plane : {&s->y, &s->u, &s->v}) {
    for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
  }
  s->rgb.resize(static_cast<size_t>(width) * height);
  // The destination stride is width * 2, two bytes per RGB565 pixel (704 for 352 wide); the Y and
  // chroma strides follow.
  SelectConverter(16, 0)(s->rgb.data(), s->y.data(), s->u.data(), s->v.data(), width, height,
                         width * 2, width, width / 2);
  sources.push_back(s);
  return *s;
}

// Labels the result with the source size, such as "1280x720".
void SetSize(benchmark::State& state, const Source& source) {
  state.SetLabel(std::to_string(source.width) + "x" + std::to_string(source.height));
}

void BM_Convert(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The converter is selected outside the loop, so only the conversion itself is timed.
  YuvConverter convert = SelectConverter(16, 0);
  std::vector<uint16_t> out(s.rgb.size());
  for (auto _ : state) {
    convert(out.data(), s.y.data(), s.u.data(), s.v.data(), s.width, s.height, s.width * 2, s.width,
            s.width / 2);
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

void BM_ScaleRgb565(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<uint16_t> out(240 * 192);
  for (auto _ : state) {
    ScaleRgb565(s.rgb.data(), s.width, s.height, out.data(), 240, 192);
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

void BM_RotateScaleRgb565(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<uint16_t> out(240 * 320);
  for (auto _ : state) {
    RotateScaleRgb565(s.rgb.data(), s.width, s.height, out.data(), 240, 320);
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

// What the window path would cost done the plain way: whole conversion, then scaling.
void BM_ConvertThenScale(benchmark::State& state) {
  // The plan is prepared once; each iteration writes the whole full-size intermediate and then
  // reads it back to scale, which is the cost the fused path is compared against.
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  YuvConverter convert = SelectConverter(16, 0);
  std::vector<uint16_t> whole(s.rgb.size());
  std::vector<uint16_t> out(240 * 192);
  ScalePlan plan;
  plan.Prepare(s.width, s.height, 240, 192, false);
  for (auto _ : state) {
    convert(whole.data(), s.y.data(), s.u.data(), s.v.data(), s.width, s.height, s.width * 2,
            s.width, s.width / 2);
    ResampleRgb565(plan, whole.data(), s.width, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

void BM_FusedWindow(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Called for its side effect (BM_BuildLut undoes it with FreeConverterTables), so any table
  // building happens before the timed loop.
  SelectConverter(16, 0);
  std::vector<uint16_t> out(240 * 192);
  ScalePlan plan;
  plan.Prepare(s.width, s.height, 240, 192, false);
  const YuvPicture picture = s.Picture();
  for (auto _ : state) {
    ResampleYuvToRgb565(plan, picture, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

void BM_FusedFullScreen(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SelectConverter(16, 0);
  std::vector<uint16_t> out(240 * 320);
  ScalePlan plan;
  // The last argument is true only here, the turned 240 x 320 full screen.
  plan.Prepare(s.width, s.height, 240, 320, true);
  const YuvPicture picture = s.Picture();
  for (auto _ : state) {
    ResampleYuvToRgb565(plan, picture, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

// Into a 1280 x 720 desktop window's video area, at the picture's aspect.
void BM_FusedDesktopArea(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SelectConverter(16, 0);
  // 650 * 16 / 9 is 1155.6, rounded to 1156.
  const int width = 1156, height = 650;
  std::vector<uint16_t> out(static_cast<size_t>(width) * height);
  ScalePlan plan;
  plan.Prepare(s.width, s.height, width, height, false);
  const YuvPicture picture = s.Picture();
  for (auto _ : state) {
    ResampleYuvToRgb565(plan, picture, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

// Into a camera wall's tile: the source size, then the tile's (a 16-tile
// wall in the 240 x 192 area, a 4-tile wall there, a 16-tile wall in a
// 1280 x 720 desktop window).
void BM_FusedTile(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SelectConverter(16, 0);
  // The third and fourth arguments are the tile's width and height.
  const int width = static_cast<int>(state.range(2)), height = static_cast<int>(state.range(3));
  std::vector<uint16_t> out(static_cast<size_t>(width) * height);
  ScalePlan plan;
  plan.Prepare(s.width, s.height, width, height, false);
  const YuvPicture picture = s.Picture();
  for (auto _ : state) {
    ResampleYuvToRgb565(plan, picture, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

// Stretched to a 1920 x 1080 screen's height at the picture's aspect (full
// screen from a smaller stream).
void BM_FusedStretch(benchmark::State& state) {
  const Source& s = SourceOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SelectConverter(16, 0);
  // Integer division truncates: 704 x 576 gives 704 * 1080 / 576 = 1320 wide, and 1280 x 720 gives
  // 1920.
  const int height = 1080, width = s.width * height / s.height;
  std::vector<uint16_t> out(static_cast<size_t>(width) * height);
  ScalePlan plan;
  plan.Prepare(s.width, s.height, width, height, false);
  const YuvPicture picture = s.Picture();
  for (auto _ : state) {
    ResampleYuvToRgb565(plan, picture, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, s);
}

// Frees the tables in every iteration so that SelectConverter has to rebuild them each time; the
// tables are left built afterwards.
void BM_BuildLut(benchmark::State& state) {
  for (auto _ : state) {
    FreeConverterTables();
    benchmark::DoNotOptimize(SelectConverter(16, 0));
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({352, 288})->Args({720, 576})->Args({1280, 720})->Args({1920, 1080});
}

BENCHMARK(BM_Convert)->Apply(Sizes);
BENCHMARK(BM_ScaleRgb565)->Apply(Sizes);
BENCHMARK(BM_RotateScaleRgb565)->Apply(Sizes);
BENCHMARK(BM_ConvertThenScale)->Apply(Sizes);
BENCHMARK(BM_FusedWindow)->Apply(Sizes);
BENCHMARK(BM_FusedFullScreen)->Apply(Sizes);
BENCHMARK(BM_FusedDesktopArea)->Args({1920, 1080})->Args({1280, 720});
// 60 x 48 is a quarter of 240 x 192 each way (16 tiles), 120 x 96 a half (4 tiles), and 289 x 162
// is a quarter of 1156 x 650 each way, rounded down.
BENCHMARK(BM_FusedTile)
    ->Args({352, 288, 60, 48})
    ->Args({704, 576, 120, 96})
    ->Args({352, 288, 289, 162})
    ->Args({1920, 1080, 289, 162});
BENCHMARK(BM_FusedStretch)->Args({1280, 720})->Args({704, 576})->Args({352, 288});
BENCHMARK(BM_BuildLut);

}  // namespace
}  // namespace tolvik

BENCHMARK_MAIN();
