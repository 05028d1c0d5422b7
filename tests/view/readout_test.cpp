#include "view/readout.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "reports/compare.h"
#include "tests/view/explorer_fixtures.h"
#include "tests/view/reference_picture.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

// The pointer on sample i of series k's points, in plot p, `offset` columns to the right.
QPoint OnSample(const TExplorerPicture& picture, std::size_t p, const TSeriesPoints& series,
                std::size_t i, int offset = 0) {
  return {ColumnOf(picture, p, std::log2(series.points.at(i).size)) + offset,
          picture.plots.at(p).center().y()};
}

// Series k of a made-up run of `kind` over `sweep`, its counts `ticks(i)` for sample i.
template <typename TTicks>
TRunResults MadeRun(TRunKindId kind, int k, const TSweep& sweep, const TTicks& ticks) {
  TRunResults run;
  run.kind = kind;
  run.measured[k] = true;
  run.sweeps[k] = sweep;
  for (std::size_t i = 0; i < sweep.size(); ++i) run.rows[k].push_back(ticks(i));
  run.memSize = LargestBody(sweep);
  return run;
}

// The 4-byte jump chain at 1, 2, 4 ... 4096 jumps, drawn from 8 jumps on, at `ticksPerJump(i)`
// ticks per jump at sample i.
template <typename TRate>
TRunResults PowerOfTwoJumps(const TRate& ticksPerJump) {
  const TSweep sweep = JumpSweep(JumpSeriesTable[0], 4096, 1);
  TRunResults run = MadeRun(TRunKindId::Jumps, 0, sweep, [&](std::size_t i) {
    return static_cast<std::uint32_t>(
        std::llround(ticksPerJump(i) * sweep[i].instructions * sweep[i].iterations));
  });
  run.maxJumps = 4096;
  run.perOctave = 1;
  return run;
}

// NOP at `memoryKB` on its linear sizes, `ipcAt(bytes)` instructions per tick at a body of `bytes`.
template <typename TIpc>
TRunResults NopRun(int memoryKB, const TIpc& ipcAt) {
  const TSweep sweep = LinearSweep(memoryKB * 1024, Patterns[0]);
  return MadeRun(TRunKindId::Linear, 0, sweep, [&](std::size_t i) {
    const double ipc = ipcAt(sweep[i].bodyBytes);
    return static_cast<std::uint32_t>(
        std::max<long long>(1, std::llround(sweep[i].instructions * sweep[i].iterations / ipc)));
  });
}

// The pointer between samples, on a zoomed chart, over runs with a core clock and of several
// sizes: a tie goes to the smaller sample, a sample outside the window is never read, the rate is
// the pointed sample's, bytes of code per cycle divide by cycles per tick, and the other curves
// are read at the snapped size, not at the pointer.
TEST(ReadoutAt, BetweenSamplesOnAZoomedChart) {
  const std::vector<TExplorerRun> jumps = {
      {"run", PowerOfTwoJumps([](std::size_t i) { return 1.0 + double(i); })}};
  TExplorerView zoomed;
  zoomed.window = TSizeWindow{9.5, 11.5};
  // A plot an even number of columns wide has a middle column.
  TExplorerPicture picture = DrawExplorer(jumps, zoomed, 1200, 800);
  for (int width = 1201; (picture.plots[0].right() - picture.plots[0].left()) % 2 != 0; ++width) {
    ASSERT_LT(width, 1210) << "no plot of an even width";
    picture = DrawExplorer(jumps, zoomed, width, 800);
  }
  const QRect plot = picture.plots[0];
  const QPoint middle((plot.left() + plot.right()) / 2, plot.center().y());
  ASSERT_EQ(Log2SizeAt(picture, 0, middle.x()), 10.5) << "halfway between 1,024 and 2,048";
  std::optional<TReadout> readout = ReadoutAt(jumps, zoomed, picture, middle);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->size, 1024) << "a tie goes to the smaller sample";
  ASSERT_EQ(readout->rows.size(), 1u);
  EXPECT_DOUBLE_EQ(readout->rows[0].perTick, 11) << "sample 10 of the chain: 1,024 jumps";

  zoomed.window = TSizeWindow{9.4, 11.4};
  picture = DrawExplorer(jumps, zoomed, 1200, 800);
  // At the left edge, 9.4: 512 jumps lie nearer, but outside the window.
  readout = ReadoutAt(jumps, zoomed, picture, {picture.plots[0].left(), middle.y()});
  if (readout) {
    EXPECT_GE(std::log2(readout->size), picture.shown.log2Lowest) << readout->sizeText;
  }

  // 4 KB and 5 KB of NOP: sizes 8i and 10i bytes. At 13 bytes the nearest sample is 16 bytes of
  // the first, and the second is read at its sample nearest 16 bytes, 20, not the one nearest
  // the pointer, 10; its rate is a tenth of its body's bytes per tick.
  std::vector<TExplorerRun> linear = {{"A", NopRun(4, [](int) { return 2.0; })},
                                      {"B", NopRun(5, [](int bytes) { return bytes / 10.0; })}};
  for (TExplorerRun& run : linear) {
    run.results.context.emplace().clock = TClockSummary{2.0, 3.0, 3.0, 3.0};
  }
  const TExplorerView whole;
  picture = DrawExplorer(linear, whole, 1200, 800);
  const QPoint at13(ColumnOf(picture, 0, std::log2(13.0)), picture.plots[0].center().y());
  ASSERT_NEAR(Log2SizeAt(picture, 0, at13.x()), std::log2(13.0), 0.02);
  readout = ReadoutAt(linear, whole, picture, at13);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->size, 16);
  ASSERT_EQ(readout->rows.size(), 2u);
  const TReadoutRow& b = readout->rows[1];
  EXPECT_EQ(b.label.rfind("B", 0), 0u) << b.label;
  EXPECT_DOUBLE_EQ(b.perTick, 2) << "read at 20 bytes";
  ASSERT_TRUE(b.perCycle && b.codeBytesPerCycle);
  EXPECT_DOUBLE_EQ(*b.perCycle, 2 / 1.5) << "1.5 core cycles a tick";
  EXPECT_DOUBLE_EQ(*b.codeBytesPerCycle, 2 / 1.5) << "1-byte NOPs";
}

TEST(ReadoutAt, SnapsToTheNearestSampleOnEachAxis) {
  const struct {
    const char* name;
    const TRunResults& run;
    TExplorerView view;
    std::size_t plot;
    int series;
  } cases[] = {
      {"sweep, whole", SweepRun(), {}, 0, 0},
      {"sweep, last panel", SweepRun(), {}, 5, 5},
      {"sweep, zoomed", SweepRun(), {.window = TSizeWindow{14, 15}}, 2, 2},
      {"linear run on its log axis", LinearRun(), {}, 3, 3},
      {"jump chains", JumpRun(), {}, 0, 2},
      {"page chain", JumpRun(), {}, 1, 5},
  };
  for (const auto& c : cases) {
    const std::vector<TExplorerRun> runs = {{"run", c.run}};
    const TExplorerPicture picture = DrawExplorer(runs, c.view, 1200, 800);
    const TSeriesPoints series = SeriesPoints(c.run, c.series, c.view.unit);
    for (std::size_t i = 0; i < series.points.size(); i += 7) {
      const double log2Size = std::log2(series.points[i].size);
      if (log2Size < picture.shown.log2Lowest || log2Size > picture.shown.log2Highest) continue;
      const std::optional<TReadout> readout =
          ReadoutAt(runs, c.view, picture, OnSample(picture, c.plot, series, i));
      ASSERT_TRUE(readout) << c.name << ", sample " << i;
      EXPECT_EQ(readout->plot, c.plot) << c.name;
      // Two samples may share the pointer's column: either is the nearest there.
      const double pixel =
          picture.shown.Octaves() / (picture.plots[c.plot].right() - picture.plots[c.plot].left());
      EXPECT_NEAR(std::log2(readout->size), log2Size, pixel) << c.name << ", sample " << i;
    }
  }
}

TEST(ReadoutAt, GivesEachCurvesRatesAtTheSample) {
  const TRunResults slowed = Slowed(SweepRun(), 1.5);
  const std::vector<TExplorerRun> runs = {{"fast", SweepRun()}, {"slow", slowed}};
  TExplorerView view;
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  const TSeriesPoints series = SeriesPoints(SweepRun(), 1, TRateUnit::Tick);
  const std::size_t i = 40;
  const std::optional<TReadout> readout =
      ReadoutAt(runs, view, picture, OnSample(picture, 1, series, i, 1));
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->size, series.points[i].size);
  // The pointed plot's curves, one row per run; the other plots folded.
  ASSERT_EQ(readout->rows.size(), 2u);
  EXPECT_EQ(readout->folded.size(), std::size_t(PatternCount - 1));
  EXPECT_EQ(readout->rows[0].label, "fast");
  EXPECT_EQ(readout->rows[1].label, "slow");
  EXPECT_EQ(readout->rows[0].color, RunColors[0]);
  EXPECT_EQ(readout->rows[1].color, RunColors[1]);
  EXPECT_DOUBLE_EQ(readout->rows[0].perTick, series.points[i].rate);
  EXPECT_NEAR(readout->rows[1].perTick, series.points[i].rate / 1.5, 1e-3);
  for (const TReadoutRow& row : readout->rows) {
    EXPECT_FALSE(row.perCycle) << "no core-clock estimate";
    EXPECT_FALSE(row.codeBytesPerCycle);
    EXPECT_FALSE(row.ratio);
    EXPECT_EQ(row.verdict, "");
  }
}

TEST(ReadoutAt, AllInOneNamesTheSeriesBesideTheRun) {
  TExplorerView view;
  view.layout = TPanelLayout::AllInOne;
  view.seriesHidden[0] = true;
  const std::vector<TExplorerRun> runs = {{"run A", SweepRun()}};
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  const std::optional<TReadout> readout = ReadoutAt(runs, view, picture, picture.plots[0].center());
  ASSERT_TRUE(readout);
  ASSERT_EQ(readout->rows.size(), std::size_t(PatternCount - 1));
  for (std::size_t r = 0; r < readout->rows.size(); ++r) {
    // One run: the series alone tell the rows apart.
    EXPECT_EQ(readout->rows[r].label, PatternSeries.name(int(r) + 1));
    EXPECT_EQ(readout->rows[r].color, RunColors[r + 1]);
  }
}

TEST(ReadoutAt, RatiosToTheBaselineAndTheNoiseVerdict) {
  // 3 % slower: more than the 2 % a difference needs, unless the passes lie further apart.
  const TRunResults slower = Slowed(SweepRun(), 1.03);
  const TRunResults slowerAndNoisy = Slowed(SweepRun(), 1.03, 0.05);
  const TRunResults same = Slowed(SweepRun(), 1);
  const struct {
    const char* name;
    const TRunResults& run;
    double ratio;
    double spread;
    const char* verdict;
  } cases[] = {
      {"3 % slower", slower, 1 / 1.03, 0, "differs"},
      {"3 % slower, passes 5 % apart", slowerAndNoisy, 1 / 1.03, 0.05, "same within noise"},
      {"the same", same, 1, 0, "same within noise"},
  };
  for (const auto& c : cases) {
    const std::vector<TExplorerRun> runs = {{"base", SweepRun()}, {"other", c.run}};
    TExplorerView view;
    view.baseline = 0;
    const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
    const TSeriesPoints series = SeriesPoints(SweepRun(), 0, TRateUnit::Tick);
    const std::optional<TReadout> readout =
        ReadoutAt(runs, view, picture, OnSample(picture, 0, series, 64));
    ASSERT_TRUE(readout) << c.name;
    ASSERT_EQ(readout->rows.size(), 1u) << c.name << ": the baseline has no row of its own";
    const TReadoutRow& row = readout->rows[0];
    ASSERT_TRUE(row.ratio) << c.name;
    EXPECT_NEAR(*row.ratio, c.ratio, 2e-4) << c.name;
    EXPECT_NEAR(row.spread, c.spread, 2e-4) << c.name;
    EXPECT_EQ(row.verdict, c.verdict) << c.name;
  }
}

TEST(RatesDiffer, OnlyBeyondTwoPercentAndBothSpreads) {
  const struct {
    double rate, reference, spread, referenceSpread;
    bool differs;
  } cases[] = {
      {1.03, 1, 0, 0, true},     {0.97, 1, 0, 0, true},     {1.01, 1, 0, 0, false},
      {1.03, 1, 0.04, 0, false}, {1.03, 1, 0, 0.04, false}, {1.10, 1, 0.04, 0.05, true},
      {0, 1, 0, 0, false},       {1, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RatesDiffer(c.rate, c.reference, c.spread, c.referenceSpread), c.differs)
        << c.rate << " against " << c.reference << ", spreads " << c.spread << " and "
        << c.referenceSpread;
  }
}

// Eight runs: a row per run for the pointed plot, named by the run alone, and a folded line for
// each other plot, with the least and most of its eight curves there.
TEST(ReadoutAt, EightRunsGiveARowEachAndFoldTheOtherPlots) {
  std::vector<TExplorerRun> runs;
  for (int r = 0; r < 8; ++r) {
    runs.push_back({"run " + std::to_string(r + 1), Slowed(SweepRun(), 1 + 0.1 * r)});
  }
  const TExplorerView view;
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  const TSeriesPoints series = SeriesPoints(SweepRun(), 3, TRateUnit::Tick);
  const std::size_t i = 50;
  const std::optional<TReadout> readout =
      ReadoutAt(runs, view, picture, OnSample(picture, 3, series, i));
  ASSERT_TRUE(readout);
  ASSERT_EQ(readout->rows.size(), 8u);
  for (std::size_t r = 0; r < 8; ++r) {
    EXPECT_EQ(readout->rows[r].label, runs[r].label);
    EXPECT_TRUE(readout->rows[r].sampled);
  }
  ASSERT_EQ(readout->folded.size(), std::size_t(PatternCount - 1));
  EXPECT_EQ(readout->folded[0].label, PatternSeries.title(0));
  const TSeriesPoints first = SeriesPoints(SweepRun(), 0, TRateUnit::Tick);
  EXPECT_EQ(readout->folded[0].curves, 8);
  EXPECT_NEAR(readout->folded[0].most, first.points[i].rate, 1e-9);
  EXPECT_NEAR(readout->folded[0].least, first.points[i].rate / 1.7, 1e-3);
  const std::vector<std::string> lines = ReadoutLines(*readout);
  ASSERT_EQ(lines.size(), 1u + 8u + (PatternCount - 1));
  EXPECT_EQ(lines[0], readout->sizeText);
  EXPECT_EQ(lines[1].rfind("run 1: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[9].find(" to "), std::string::npos) << lines[9];
  EXPECT_NE(lines[9].find("over 8 curves"), std::string::npos) << lines[9];
}

// Several runs in one panel (all series in one): a row per run in its colour, its series' values
// as drawn in the legend's order, named nowhere but in the legend; a run past its sizes says so
// for each series, and a value whose passes disagree is starred.
TEST(ReadoutAt, SeveralRunsInOnePanelGiveALineEach) {
  const std::vector<TExplorerRun> runs = {{"fast", SweepRun()},
                                          {"slower", Slowed(SweepRun(), 1.25)},
                                          {"linear", LinearRun()},
                                          {"noisy", OneSampleApart(0.01, 48)}};
  TExplorerView view;
  view.layout = TPanelLayout::AllInOne;
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  const TSeriesPoints series = SeriesPoints(SweepRun(), 0, TRateUnit::Tick);
  const std::size_t i = 48;
  ASSERT_GT(series.points[i].size,
            SeriesPoints(LinearRun(), 0, TRateUnit::Tick).points.back().size);
  const std::optional<TReadout> readout =
      ReadoutAt(runs, view, picture, OnSample(picture, 0, series, i));
  ASSERT_TRUE(readout);
  ASSERT_EQ(readout->rows.size(), runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    EXPECT_EQ(readout->rows[r].label, runs[r].label);
    EXPECT_EQ(readout->rows[r].color, RunColors[r]);
    ASSERT_EQ(readout->rows[r].values.size(), std::size_t(PatternCount)) << runs[r].label;
  }
  const std::vector<TReadoutValue>& fast = readout->rows[0].values;
  EXPECT_NEAR(fast[0].drawn, series.points[i].rate, 1e-9);
  for (int k = 0; k < PatternCount; ++k) {
    EXPECT_TRUE(fast[k].sampled);
    EXPECT_NEAR(readout->rows[1].values[k].drawn, fast[k].drawn / 1.25, 1e-3 * fast[k].drawn);
    EXPECT_FALSE(readout->rows[2].values[k].sampled) << k;
    EXPECT_EQ(readout->rows[3].values[k].noisy, k == 0) << k;
  }
  const std::vector<std::string> lines = ReadoutLines(*readout);
  ASSERT_EQ(lines.size(), 1u + runs.size());
  EXPECT_EQ(lines[1].rfind("fast: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" instructions per tick"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[3],
            "linear: no sample, no sample, no sample, no sample, no sample, no sample "
            "instructions per tick");
  EXPECT_NE(lines[4].find("*, "), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("; * passes disagree"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[1].find('*'), std::string::npos) << lines[1];
}

// Past a run's largest size it has no sample: its row says so rather than giving its last value.
TEST(ReadoutAt, PastARunsSizesItHasNoSampleThere) {
  const std::vector<TExplorerRun> runs = {{"sweep", SweepRun()}, {"linear", LinearRun()}};
  const TExplorerView view;
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  const TSeriesPoints sweep = SeriesPoints(SweepRun(), 0, TRateUnit::Tick);
  const TSeriesPoints linear = SeriesPoints(LinearRun(), 0, TRateUnit::Tick);
  const struct {
    const char* name;
    std::size_t sample;
    bool linearSampled;
  } cases[] = {{"inside both", 20, true}, {"past the linear run", sweep.points.size() - 10, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(c.linearSampled, sweep.points[c.sample].size <= linear.points.back().size) << c.name;
    const std::optional<TReadout> readout =
        ReadoutAt(runs, view, picture, OnSample(picture, 0, sweep, c.sample));
    ASSERT_TRUE(readout) << c.name;
    ASSERT_EQ(readout->rows.size(), 2u) << c.name;
    EXPECT_TRUE(readout->rows[0].sampled) << c.name;
    EXPECT_EQ(readout->rows[1].sampled, c.linearSampled) << c.name;
    const std::string text = ReadoutLines(*readout)[2];
    EXPECT_EQ(text == "linear: no sample here", !c.linearSampled) << c.name << ": " << text;
  }
}

// A run whose passes agree within 1 % but at one sample lie ten times apart: that sample's spread
// is flagged, the others' given as figures.
TEST(ReadoutAt, ASpreadBeyondTheRunsNoiseIsFlagged) {
  const TRunResults noisy = OneSampleApart(0.01, 40);
  const TSeriesPoints series = SeriesPoints(noisy, 0, TRateUnit::Tick);
  const std::vector<TExplorerRun> runs = {{"noisy", noisy}};
  const TExplorerView view;
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  for (const std::size_t i : {std::size_t{39}, std::size_t{40}}) {
    const std::optional<TReadout> readout =
        ReadoutAt(runs, view, picture, OnSample(picture, 0, series, i));
    ASSERT_TRUE(readout);
    const TReadoutRow& row = readout->rows.at(0);
    const std::string text = ReadoutLines(*readout)[1];
    EXPECT_EQ(row.noisy, i == 40) << text;
    EXPECT_EQ(text.find("passes disagree (900 % apart)") != std::string::npos, i == 40) << text;
    EXPECT_EQ(text.find("spread 1.0 %") != std::string::npos, i != 40) << text;
  }
}

TEST(ReadoutAt, NothingOffThePlots) {
  const std::vector<TExplorerRun> runs = {{"run", SweepRun()}};
  const TExplorerPicture picture = DrawExplorer(runs, {}, 1200, 800);
  EXPECT_FALSE(ReadoutAt(runs, {}, picture, {0, 0}));
  EXPECT_FALSE(ReadoutAt(runs, {}, picture, picture.legend.front().first.center()));
}

TEST(ReadoutSizeText, WordsSizesAsTheAxisCountsThem) {
  const struct {
    double size;
    const char* noun;
    const char* text;
  } cases[] = {
      {512, nullptr, "512 bytes"},    {1024, nullptr, "1.0 KiB"},
      {12595, nullptr, "12.3 KiB"},   {1572864, nullptr, "1.5 MiB"},
      {1024, "jumps", "1,024 jumps"}, {65536, "jumps", "65,536 jumps"},
      {1, "pages", "1 page"},         {1234567, "jumps", "1,234,567 jumps"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadoutSizeText(c.size, c.noun), c.text);
}

TEST(DrawReadout, DrawsTheLineAndBoxInsideTheImage) {
  const std::vector<TExplorerRun> runs = {{"run A", SweepRun()}, {"run B", JumpRun()}};
  const std::vector<TExplorerRun> sweeps = {Kept("run A", SweepRun()),
                                            Kept("run B", Slowed(SweepRun(), 1.1))};
  TExplorerView view;
  view.baseline = 0;
  const TExplorerPicture picture = DrawExplorer(sweeps, view, 1200, 800);
  const TSeriesPoints series = SeriesPoints(SweepRun(), 2, TRateUnit::Tick);
  const struct {
    const char* name;
    std::size_t sample;
    bool nearRightEdge;
  } cases[] = {{"explorer-readout-left", 20, false}, {"explorer-readout-right", 120, true}};
  for (const auto& c : cases) {
    const QPoint pointer = OnSample(picture, 2, series, c.sample);
    const std::optional<TReadout> readout = ReadoutAt(sweeps, view, picture, pointer);
    ASSERT_TRUE(readout) << c.name;
    QImage image = picture.image;
    DrawReadout(image, picture, *readout, pointer);
    EXPECT_TRUE(MatchesReferencePicture(image, c.name));
    // The cursor's column changed inside the plot, and nothing outside the image was needed.
    const int x = ColumnOf(picture, 2, std::log2(readout->size));
    int changed = 0;
    for (int y = picture.plots[2].top() + 1; y < picture.plots[2].bottom(); ++y) {
      changed += image.pixel(x, y) != picture.image.pixel(x, y);
    }
    EXPECT_GT(changed, picture.plots[2].height() / 2) << c.name;
  }
  (void)runs;
}

}  // namespace
}  // namespace trellion
