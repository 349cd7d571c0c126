// What a tile's picture-age overlay and the "stats" events say about its
// stream: pictures a second received and drawn, the bit rate, packets lost,
// pictures held back as damaged, and how old the picture on screen is.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

namespace tolvik {

struct TileFigures {
  double receivedPerSecond = 0;  // compressed frames the source handed on
  double drawnPerSecond = 0;     // pictures the tile took to draw
  double kbitPerSecond = 0;
  uint64_t lost = 0;  // packets found missing since the tile began showing the stream
  uint64_t held = 0;  // pictures decoded but held back as damaged
  // From the arrival of the shown picture's last byte to the screen, in ms;
  // negative: not known.
  double ageMs = -1;
};

// Turns counters read now and then into the figures: rates over the last
// kPeriodMs or more, losses summed over the stream's attempts (whose
// counters start again from 0).
class FigureMeter {
 public:
  static constexpr int64_t kPeriodMs = 1000;
  struct Counters {
    uint64_t received = 0;
    uint64_t bytes = 0;
    uint64_t drawn = 0;
    uint64_t lost = 0;
    uint64_t held = 0;
  };
  // Counters as read at `nowMs`; true when the rates were measured anew.
  bool Sample(const Counters& counters, int64_t nowMs);
  void SetAge(double ageMs) { figures_.ageMs = ageMs; }
  const TileFigures& Figures() const { return figures_; }
  // Another stream: everything starts again.
  void Reset();

 private:
  Counters last_;
  int64_t sinceMs_ = 0;
  bool started_ = false;
  TileFigures figures_;
};

// The overlay's lines in the current language.
QStringList TileFigureLines(const TileFigures& figures);

// The figures as JSON fields (no braces): "received", "drawn", "kbps",
// "lost", "held" and "age_ms" (null while not known).
std::string TileFigureFields(const TileFigures& figures);

}  // namespace tolvik
