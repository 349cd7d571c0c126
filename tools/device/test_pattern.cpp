/*
 * Draws the simulator's per-channel test picture into planar 4:2:0 YUV images, and reads the
 * channel number back from a decoded picture. YuvImage holds a full-size luma plane and two chroma
 * planes; FillRect and Paste clip to the image and write chroma at half resolution.
 * DrawTestPattern paints its layers in order, so later ones cover earlier ones: the channel-code
 * strip, colour bars turned by the channel, a tinted ramp with a moving block, a large camera
 * label, then a clock and frame counter. ReadChannelCode decodes the strip that DrawChannelCode
 * writes. AddNoise shifts luma with an xorshift state that the caller carries from frame to frame.
 */
#include "tools/device/test_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/device/bitmap_font.h"

namespace tolvik::device {

// Luma starts at 16 and chroma at 128, so a new image is black; chroma is half size rounded up,
// for example 5×3 luma gives 3×2 chroma.
YuvImage::YuvImage(int w, int h)
    : width(w),
      height(h),
      y(static_cast<size_t>(w) * h, 16),
      u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 128),
      v(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), 128) {}

void YuvImage::FillRect(int x0, int y0, int x1, int y1, uint8_t luma, uint8_t cb, uint8_t cr) {
  x0 = std::clamp(x0, 0, width);
  x1 = std::clamp(x1, 0, width);
  y0 = std::clamp(y0, 0, height);
  y1 = std::clamp(y1, 0, height);
  // After clamping, an empty or inverted rectangle draws nothing.
  if (x0 >= x1 || y0 >= y1) return;
  for (int r = y0; r < y1; ++r)
    std::fill(&y[static_cast<size_t>(r) * width + x0], &y[static_cast<size_t>(r) * width + x1],
              luma);
  const int cw = chroma_width();
  // Chroma rows run from y0/2 to (y1+1)/2: luma rows 3 to 5 become chroma rows 1 and 2. An odd
  // edge therefore also tints the chroma sample it shares with the neighbouring luma row outside
  // the rectangle.
  for (int r = y0 / 2; r < (y1 + 1) / 2; ++r) {
    for (int c = x0 / 2; c < (x1 + 1) / 2; ++c) {
      u[static_cast<size_t>(r) * cw + c] = cb;
      v[static_cast<size_t>(r) * cw + c] = cr;
    }
  }
}

void YuvImage::Paste(const YuvImage& part, int x, int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(width, x + part.width), y1 = std::min(height, y + part.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int r = y0; r < y1; ++r) {
    const uint8_t* from = &part.y[static_cast<size_t>(r - y) * part.width + (x0 - x)];
    std::copy(from, from + (x1 - x0), &this->y[static_cast<size_t>(r) * width + x0]);
  }
  const int cw = chroma_width(), pcw = part.chroma_width();
  const int cx0 = x0 / 2, cx1 = std::min(cw, (x1 + 1) / 2);
  for (int r = y0 / 2; r < std::min(chroma_height(), (y1 + 1) / 2); ++r) {
    // The part's origin in chroma samples is x/2, y/2; with even x and y, each source chroma
    // sample lands on the matching destination sample.
    const size_t from = static_cast<size_t>(r - y / 2) * pcw + (cx0 - x / 2);
    const size_t to = static_cast<size_t>(r) * cw + cx0;
    std::copy(&part.u[from], &part.u[from] + (cx1 - cx0), &u[to]);
    std::copy(&part.v[from], &part.v[from] + (cx1 - cx0), &v[to]);
  }
}

// Each character takes kGlyphWidth+1 font pixels, and the trailing gap is dropped, so three
// characters at scale 2 are 3·(kGlyphWidth+1)·2−2 pixels wide.
int TextWidth(const std::string& text, int scale) {
  if (text.empty()) return 0;
  return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

// Writes luma only, so text keeps whatever chroma lies under it.
void DrawText(YuvImage* image, int x, int y, int scale, const std::string& text, uint8_t luma) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto& rows = Glyph(text[i]);
    const int gx = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        // Column c tests bit 4−c of the glyph row, so the leftmost column is the 0x10 bit.
        if (!(rows[r] & (0x10 >> c))) continue;
        for (int dy = 0; dy < scale; ++dy) {
          const int py = y + r * scale + dy;
          // Clipping is done per pixel, so text may run partly off the image.
          if (py < 0 || py >= image->height) continue;
          for (int dx = 0; dx < scale; ++dx) {
            const int px = gx + c * scale + dx;
            if (px >= 0 && px < image->width)
              image->y[static_cast<size_t>(py) * image->width + px] = luma;
          }
        }
      }
    }
  }
}

std::string ClockText(int64_t ms_of_day) {
  // Wraps into one day, including negative input: −1 becomes 86399999, which prints as
  // "23:59:59.999".
  ms_of_day %= 86400000;
  if (ms_of_day < 0) ms_of_day += 86400000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms_of_day / 3600000),
                static_cast<int>(ms_of_day / 60000 % 60), static_cast<int>(ms_of_day / 1000 % 60),
                static_cast<int>(ms_of_day % 1000));
  return text;
}

namespace {

struct Yuv {
  uint8_t y, u, v;
};

// 75% colour bars, studio range.
constexpr Yuv kBars[7] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}};

constexpr double kPi = 3.14159265358979323846;

// Clears bit 0, so Even(7) is 6; edges are kept even so that they fall on chroma sample
// boundaries.
constexpr int Even(int v) { return v & ~1; }

// Text in a dark neutral box with a margin of one font pixel.
void Label(YuvImage* image, int x, int y, int scale, const std::string& text) {
  // The box reaches 2·scale pixels beyond the text on every side.
  const int pad = scale * 2;
  image->FillRect(x - pad, y - pad, x + TextWidth(text, scale) + pad,
                  y + kGlyphHeight * scale + pad, 16, 128, 128);
  DrawText(image, x, y, scale, text, 235);
}

constexpr uint8_t kCodeWhite = 235;
constexpr uint8_t kCodeBlack = 16;
// The smallest brightness difference between a cell's two halves that still counts as a bit.
constexpr int kCodeThreshold = 48;

// Left edge of code cell i (of kChannelCodeBits) across a width.
int CodeCellLeft(int width, int i) { return width * i / kChannelCodeBits; }

}  // namespace

// An xorshift32 generator; a zero state is replaced by 1 because zero would stay zero. The top 16
// bits scaled by span give 0..span−1, so each sample moves by −amplitude..+amplitude: amplitude 3
// gives a span of 7.
void AddNoise(YuvImage* image, int amplitude, uint32_t* state) {
  uint32_t x = *state ? *state : 1;
  const int span = 2 * amplitude + 1;
  for (uint8_t& sample : image->y) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int offset = static_cast<int>(((x >> 16) * static_cast<uint32_t>(span)) >> 16);
    const int value = sample + offset - amplitude;
    sample = static_cast<uint8_t>(std::clamp(value, 0, 255));
  }
  *state = x;
}

// A sixth of the height rounded down to even, at least 2: a height of 288 gives 48.
int ChannelCodeHeight(int picture_height) { return std::max(2, Even(picture_height / 6)); }

void DrawChannelCode(YuvImage* image, int channel) {
  const int w = image->width;
  const int strip = ChannelCodeHeight(image->height);
  for (int i = 0; i < kChannelCodeBits; ++i) {
    // Most significant bit first. A one is white then black and a zero is black then white, so
    // every cell holds both levels and is read by comparing its halves, not against a fixed level.
    const bool one = (channel >> (kChannelCodeBits - 1 - i)) & 1;
    const int left = CodeCellLeft(w, i), right = CodeCellLeft(w, i + 1);
    const int middle = (left + right) / 2;
    image->FillRect(left, 0, middle, strip, one ? kCodeWhite : kCodeBlack, 128, 128);
    image->FillRect(middle, 0, right, strip, one ? kCodeBlack : kCodeWhite, 128, 128);
  }
}

int ReadChannelCode(const uint8_t* plane, int stride, int x, int y, int width, int height) {
  // The strip is taken as height/6 without rounding to even; the rows sampled are those at the
  // strip's middle, ±strip/6.
  const int strip = std::max(1, height / 6);
  const int cy = y + strip / 2;
  const int ry = strip / 6;
  // Mean brightness of a small box around (cx, cy), away from the cell's edges.
  auto mean = [&](int cx, int rx) {
    int sum = 0, n = 0;
    for (int r = cy - ry; r <= cy + ry; ++r)
      for (int c = cx - rx; c <= cx + rx; ++c, ++n)
        sum += plane[static_cast<size_t>(r) * stride + c];
    return sum / n;
  };
  int channel = 0;
  for (int i = 0; i < kChannelCodeBits; ++i) {
    const int left = CodeCellLeft(width, i), right = CodeCellLeft(width, i + 1);
    const int cell = right - left;
    // Each half is sampled in a box reaching a tenth of the cell's width either way, centred at a
    // quarter and at three quarters of the cell.
    const int rx = cell / 10;
    const int a = mean(x + left + cell / 4, rx);
    const int b = mean(x + left + cell * 3 / 4, rx);
    // Too little contrast in any cell means no code is present, and the result is −1.
    if (std::abs(a - b) < kCodeThreshold) return -1;
    // A brighter left half reads as 1; bits collect most significant first.
    channel = channel * 2 + (a > b ? 1 : 0);
  }
  return channel;
}

void DrawTestPattern(YuvImage* image, const PatternInfo& info) {
  const int w = image->width;
  const int h = image->height;
  const int bars_top = ChannelCodeHeight(h);
  const int bars_bottom = Even(h * 2 / 3);

  DrawChannelCode(image, info.channel);

  // Colour bars, their order turned by the channel so channels look different.
  for (int i = 0; i < 7; ++i) {
    // Channel 2 starts with kBars[2], so the order differs per channel.
    const Yuv& c = kBars[(i + info.channel) % 7];
    image->FillRect(Even(w * i / 7), bars_top, Even(w * (i + 1) / 7), bars_bottom, c.y, c.u, c.v);
  }
  // The last bar is drawn again up to the right edge, so no column is left unpainted when w is
  // odd.
  image->FillRect(Even(w * 6 / 7), bars_top, w, bars_bottom, kBars[(6 + info.channel) % 7].y,
                  kBars[(6 + info.channel) % 7].u, kBars[(6 + info.channel) % 7].v);

  // Luma ramp tinted with a hue that depends on the channel.
  const double angle = 2 * kPi * (info.channel % 16) / 16.0;
  const uint8_t cb = static_cast<uint8_t>(128 + std::lround(48 * std::cos(angle)));
  const uint8_t cr = static_cast<uint8_t>(128 + std::lround(48 * std::sin(angle)));
  for (int r = bars_bottom; r < h; ++r) {
    uint8_t* row = &image->y[static_cast<size_t>(r) * w];
    // Luma rises from 16 at the left to 235 at the right; max(1, …) keeps a width of 1 from
    // dividing by zero.
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(16 + (219 * x) / std::max(1, w - 1));
  }
  const int cw = image->chroma_width();
  for (int r = bars_bottom / 2; r < image->chroma_height(); ++r) {
    std::fill(&image->u[static_cast<size_t>(r) * cw], &image->u[static_cast<size_t>(r) * cw] + cw,
              cb);
    std::fill(&image->v[static_cast<size_t>(r) * cw], &image->v[static_cast<size_t>(r) * cw] + cw,
              cr);
  }

  // Moving block across the ramp, so motion is visible.
  const int block = std::max(8, Even(w / 22));
  const int step = std::max(2, Even(w / 88));
  const int span = w - block;
  // A triangle wave of period 2·span. For w = 704: block 32, step 8, span 672; frame 100 gives
  // travel 800 and bx = 1344−800 = 544.
  const int64_t travel = (info.frame * step) % (2 * static_cast<int64_t>(std::max(1, span)));
  const int bx = Even(static_cast<int>(travel <= span ? travel : 2 * span - travel));
  const int ramp_h = h - bars_bottom;
  image->FillRect(bx, bars_bottom + ramp_h / 8, bx + block, bars_bottom + ramp_h / 8 + block, 235,
                  128, 128);

  // Camera name as the client's channel box has it (selection 0 is cam01),
  // large, in the middle of the bars.
  char channel_text[16];
  std::snprintf(channel_text, sizeof channel_text, "CAM%02d", info.channel + 1);
  // The largest integer scale that keeps the label within 3/5 of the width and 1/4 of the height,
  // at least 1.
  const int big = std::max(
      1, std::min(w * 3 / 5 / std::max(1, TextWidth(channel_text, 1)), h / 4 / kGlyphHeight));
  const int tx = Even((w - TextWidth(channel_text, big)) / 2);
  const int ty = Even(bars_top + (bars_bottom - bars_top - kGlyphHeight * big) / 2);
  Label(image, tx, ty, big, channel_text);

  // Clock and frame counter along the bottom.
  const int small = std::max(1, h / 144);
  const int line_y = Even(h - (kGlyphHeight + 3) * small);
  const std::string clock = ClockText(info.clock_ms);
  char counter[32];
  std::snprintf(counter, sizeof counter, "#%06lld", static_cast<long long>(info.frame));
  Label(image, Even(3 * small), line_y, small, clock);
  // The counter only where it does not cover the clock (small page tiles).
  const int counter_x = Even(w - TextWidth(counter, small) - 3 * small);
  // The counter is drawn only if its left edge clears the clock's right edge by a gap of 4·small.
  if (counter_x > 3 * small + TextWidth(clock, small) + 4 * small)
    Label(image, counter_x, line_y, small, counter);
}

}  // namespace tolvik::device
