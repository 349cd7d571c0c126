/*
 * Turns a stream's raw counters into a tile's figures and formats them for the overlay and as JSON
 * fields. FigureMeter::Sample is fed readings at rising times: the first only records a baseline,
 * and each later one adds the growth of lost and held at once. It recomputes the rates only after
 * at least kPeriodMs have passed since the last rate reading. TileFigureLines and TileFigureFields
 * only read a TileFigures.
 */
#include "desktop/tile_figures.h"

#include <cstdio>
#include <string>

#include "desktop/desktop_text.h"

namespace tolvik {
namespace {

// A counter's growth since the last reading; a counter that went back
// started again (a new attempt) and counts from 0.
uint64_t Growth(uint64_t now, uint64_t before) { return now >= before ? now - before : now; }

}  // namespace

bool FigureMeter::Sample(const Counters& counters, int64_t nowMs) {
  if (!started_) {
    started_ = true;
    last_ = counters;
    sinceMs_ = nowMs;
    return false;
  }
  // Losses and held pictures are totals: they follow every reading.
  figures_.lost += Growth(counters.lost, last_.lost);
  figures_.held += Growth(counters.held, last_.held);
  last_.lost = counters.lost;
  last_.held = counters.held;
  // last_.received, bytes and drawn move only when rates are measured, so this growth spans the
  // whole period since the last rate reading.
  const int64_t elapsed = nowMs - sinceMs_;
  if (elapsed < kPeriodMs) return false;
  const double seconds = elapsed / 1000.0;
  // Growth takes a fallen counter as a restart: 125 after 100 gives 25, and 20 after 125 gives 20.
  figures_.receivedPerSecond = Growth(counters.received, last_.received) / seconds;
  figures_.drawnPerSecond = Growth(counters.drawn, last_.drawn) / seconds;
  // Bytes to kilobits: 12500 bytes over 1 s give 12500 * 8 / 1000 = 100 kbit/s.
  figures_.kbitPerSecond = Growth(counters.bytes, last_.bytes) * 8 / 1000.0 / seconds;
  last_ = counters;
  sinceMs_ = nowMs;
  return true;
}

// A fresh meter also puts ageMs back to -1 and forgets the baseline, so the next Sample only
// records.
void FigureMeter::Reset() { *this = FigureMeter(); }

QStringList TileFigureLines(const TileFigures& figures) {
  QStringList lines;
  lines << DesktopText(u"Received %1/s, drawn %2/s",
                       u"\u63A5\u6536 %1/\u79D2\uFF0C\u663E\u793A %2/\u79D2")
               .arg(figures.receivedPerSecond, 0, 'f', 1)
               .arg(figures.drawnPerSecond, 0, 'f', 1);
  lines << DesktopText(u"Bit rate %1 kbit/s", u"\u7801\u7387 %1 kbit/s")
               .arg(figures.kbitPerSecond, 0, 'f', 0);
  lines << DesktopText(u"Lost packets %1, held back %2",
                       u"\u4E22\u5305 %1\uFF0C\u6263\u7559\u635F\u574F\u753B\u9762 %2")
               .arg(figures.lost)
               .arg(figures.held);
  if (figures.ageMs >= 0) {
    lines << DesktopText(u"Age %1 ms (arrival to screen)",
                         u"\u753B\u9762\u5EF6\u8FDF %1 \u6BEB\u79D2\uFF08\u5230\u8FBE\u81F3\u663E\u793A\uFF09")
                 .arg(figures.ageMs, 0, 'f', 1);
  } else {
    lines << DesktopText(u"Age not known yet", u"\u753B\u9762\u5EF6\u8FDF\u5C1A\u672A\u77E5");
  }
  return lines;
}

std::string TileFigureFields(const TileFigures& figures) {
  char fields[256];
  char age[32] = "null";
  // The age stays the bare word null, giving a JSON null, while ageMs is negative.
  if (figures.ageMs >= 0) snprintf(age, sizeof age, "%.1f", figures.ageMs);
  // snprintf writes at most sizeof fields bytes, cutting a longer result short.
  snprintf(fields, sizeof fields,
           "\"received\":%.1f,\"drawn\":%.1f,\"kbps\":%.0f,\"lost\":%llu,\"held\":%llu,"
           "\"age_ms\":%s",
           figures.receivedPerSecond, figures.drawnPerSecond, figures.kbitPerSecond,
           static_cast<unsigned long long>(figures.lost),
           static_cast<unsigned long long>(figures.held), age);
  return fields;
}

}  // namespace tolvik
