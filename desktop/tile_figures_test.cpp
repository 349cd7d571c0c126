#include "desktop/tile_figures.h"

#include <gtest/gtest.h>

#include "shell/status_texts.h"

namespace tolvik {
namespace {

// Rates come from what the counters grew over at least a second; a source
// that starts again (a new attempt, its counters from 0) neither gives
// negative rates nor forgets the losses counted before.
TEST(FigureMeterTest, RatesOverASecondAndTotalsAcrossAttempts) {
  FigureMeter meter;
  EXPECT_FALSE(meter.Sample({100, 50000, 90, 2, 0}, 10000));
  // Half a second: the totals follow, the rates wait for the whole period.
  EXPECT_FALSE(meter.Sample({112, 56000, 102, 3, 0}, 10500));
  EXPECT_EQ(meter.Figures().lost, 1u);
  EXPECT_EQ(meter.Figures().receivedPerSecond, 0);
  EXPECT_TRUE(meter.Sample({125, 62500, 114, 3, 1}, 11000));
  EXPECT_DOUBLE_EQ(meter.Figures().receivedPerSecond, 25);
  EXPECT_DOUBLE_EQ(meter.Figures().drawnPerSecond, 24);
  EXPECT_DOUBLE_EQ(meter.Figures().kbitPerSecond, 100);  // 12500 bytes in 1 s
  EXPECT_EQ(meter.Figures().held, 1u);
  // A new attempt: its counters start from 0.
  EXPECT_TRUE(meter.Sample({20, 10000, 130, 2, 0}, 12000));
  EXPECT_DOUBLE_EQ(meter.Figures().receivedPerSecond, 20);
  EXPECT_EQ(meter.Figures().lost, 3u);  // 1 before, 2 in the new attempt
  meter.SetAge(3.25);
  meter.Reset();
  EXPECT_EQ(meter.Figures().lost, 0u);
  EXPECT_LT(meter.Figures().ageMs, 0);
}

TEST(FigureMeterTest, FieldsAndOverlayLinesInBothLanguages) {
  TileFigures figures;
  figures.receivedPerSecond = 25;
  figures.drawnPerSecond = 24.5;
  figures.kbitPerSecond = 512.4;
  figures.lost = 3;
  EXPECT_EQ(TileFigureFields(figures),
            R"("received":25.0,"drawn":24.5,"kbps":512,"lost":3,"held":0,"age_ms":null)");
  figures.ageMs = 4.26;
  EXPECT_NE(TileFigureFields(figures).find(R"("age_ms":4.3)"), std::string::npos);
  SetEnglishTexts();
  const QStringList english = TileFigureLines(figures);
  ASSERT_EQ(english.size(), 4);
  EXPECT_EQ(english[0], "Received 25.0/s, drawn 24.5/s");
  EXPECT_EQ(english[3], "Age 4.3 ms (arrival to screen)");
  SetChineseTexts();
  const QStringList chinese = TileFigureLines(figures);
  SetEnglishTexts();
  ASSERT_EQ(chinese.size(), 4);
  EXPECT_TRUE(chinese[3].contains("4.3"));
  EXPECT_NE(chinese[3], english[3]);
}

}  // namespace
}  // namespace tolvik
