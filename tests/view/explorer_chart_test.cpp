#include "view/explorer_chart.h"

#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "front_ends/front_ends.h"
#include "reports/summary.h"
#include "tests/results/results_fixtures.h"
#include "tests/view/explorer_fixtures.h"
#include "tests/view/reference_picture.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

constexpr QRgb GridColor = 0xFFE6E6E6;
constexpr QRgb MarkColor = 0xFF8C8C8C;

int CountColor(const QImage& image, const QRect& area, QRgb color) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == color;
  }
  return count;
}

// How many runs' colours show in the plots, and which.
std::vector<bool> ColoursInPlots(const TExplorerPicture& picture) {
  std::vector<bool> seen(RunColors.size());
  for (std::size_t c = 0; c < RunColors.size(); ++c) {
    for (const QRect& plot : picture.plots) {
      seen[c] = seen[c] || CountColor(picture.image, plot, RunColors[c]) > 0;
    }
  }
  return seen;
}

QPoint CentreOf(const TExplorerPicture& picture, TLegendKey key) {
  for (const auto& [area, entry] : picture.legend) {
    if (entry == key) return area.center();
  }
  ADD_FAILURE() << "no legend entry for " << key.index;
  return {};
}

std::vector<TExplorerRun> Runs(std::initializer_list<const TRunResults*> results) {
  std::vector<TExplorerRun> runs;
  for (const TRunResults* run : results) {
    runs.push_back(Kept("run " + std::string(1, char('A' + runs.size())), *run));
  }
  return runs;
}

// --- Pictures of every kind, pixel for pixel

TEST(DrawExplorer, PicturesOfEveryKindOfRunStayAsStored) {
  const std::vector<TExplorerRun> sweep = Runs({&SweepRun()});
  const std::vector<TExplorerRun> linear = Runs({&LinearRun()});
  const std::vector<TExplorerRun> jumps = Runs({&JumpRun()});
  const std::vector<TExplorerRun> linearPair = Runs({&LinearRun(), &LargerLinearRun()});
  const TRunResults slowed = Slowed(SweepRun(), 1.25);
  const std::vector<TExplorerRun> sweepPair = Runs({&SweepRun(), &slowed});
  const std::vector<TExplorerRun> jumpPair = Runs({&JumpRun(), &JumpRun()});
  TExplorerView allInOne;
  allInOne.layout = TPanelLayout::AllInOne;
  TExplorerView baseline;
  baseline.baseline = 0;
  TExplorerView zoomed;
  zoomed.window = TSizeWindow{13, 17};
  TExplorerView narrow;
  narrow.window = TSizeWindow{14, 14.25};
  TExplorerView someHidden;
  someHidden.seriesHidden[1] = someHidden.seriesHidden[4] = true;
  someHidden.runsHidden[0] = true;
  const struct {
    const char* name;
    const std::vector<TExplorerRun>& runs;
    const TExplorerView view;
    int width, height;
  } cases[] = {
      {"explorer-sweep-1200x800", sweep, {}, 1200, 800},
      {"explorer-sweep-zoomed-800x500", sweep, zoomed, 800, 500},
      {"explorer-sweep-quarter-octave-1200x800", sweep, narrow, 1200, 800},
      {"explorer-linear-1200x800", linear, {}, 1200, 800},
      {"explorer-jumps-1200x800", jumps, {}, 1200, 800},
      {"explorer-jumps-all-in-one-900x600", jumps, allInOne, 900, 600},
      {"explorer-two-jump-runs-1200x800", jumpPair, {}, 1200, 800},
      {"explorer-two-linear-runs-1200x800", linearPair, {}, 1200, 800},
      {"explorer-sweep-all-in-one-1200x800", sweep, allInOne, 1200, 800},
      {"explorer-two-sweeps-all-in-one-1920x1080", sweepPair, allInOne, 1920, 1080},
      {"explorer-two-sweeps-baseline-1200x800", sweepPair, baseline, 1200, 800},
      {"explorer-two-sweeps-some-hidden-640x400", sweepPair, someHidden, 640, 400},
  };
  for (const auto& c : cases) {
    const TExplorerPicture picture = DrawExplorer(c.runs, c.view, c.width, c.height);
    ASSERT_EQ(picture.image.size(), QSize(c.width, c.height)) << c.name;
    EXPECT_TRUE(MatchesReferencePicture(picture.image, c.name));
  }
}

// Passes 5 % apart, but one sample's ten times apart: a band from each curve's best pass to its
// second-best, and that sample a ring off the line, which the band toggle leaves.
TEST(DrawExplorer, TheSpreadIsABandAndASampleBeyondTheNoiseARing) {
  const TRunResults noisy = OneSampleApart(0.05, 40);
  const TSeriesPoints series = SeriesPoints(noisy, 0, TRateUnit::Tick);
  const std::vector<TExplorerRun> runs = {Kept("noisy", noisy)};
  TExplorerView view;
  const TExplorerPicture banded = DrawExplorer(runs, view, 1200, 800);
  const std::vector<bool>& apart = banded.lines.panels.at(0).lines.at(0).apart;
  ASSERT_EQ(apart.size(), series.points.size());
  EXPECT_EQ(std::count(apart.begin(), apart.end(), true), 1);
  EXPECT_TRUE(apart[40]);
  EXPECT_TRUE(MatchesReferencePicture(banded.image, "explorer-spread-band-1200x800"));

  view.spreadBand = false;
  const TExplorerPicture plain = DrawExplorer(runs, view, 1200, 800);
  EXPECT_NE(plain.image, banded.image);
  // Under the line at a sample of a level, the band is the run's colour thinned on white, as
  // deep as the second pass lies 5 % below; without the band, the background.
  const int x = ColumnOf(plain, 0, std::log2(series.points[100].size));
  int line = plain.plots[0].top() + 1;
  while (line < plain.plots[0].bottom() && plain.image.pixel(x, line) != RunColors[0]) ++line;
  ASSERT_LT(line, plain.plots[0].bottom()) << "no line at sample 100's column";
  const QColor band = banded.image.pixelColor(x, line + 4);
  const QColor run = QColor::fromRgb(RunColors[0]);
  const auto thinned = [](int channel) { return 255 - (255 - channel) * 56 / 255; };
  EXPECT_NEAR(band.red(), thinned(run.red()), 3);
  EXPECT_NEAR(band.green(), thinned(run.green()), 3);
  EXPECT_NEAR(band.blue(), thinned(run.blue()), 3);
  const QRgb background = plain.image.pixel(x, line + 4);
  EXPECT_TRUE(background == 0xFFFFFFFF || background == GridColor) << std::hex << background;
}

// The page chain's published L2 iTLB is marked wherever every run shown is of that front end: one
// run, two of one machine, or one shown beside a hidden run of another.
TEST(DrawExplorer, MarksWhereEveryRunShownIsOfOneFrontEnd) {
  const auto of = [](TRunResults run, int family, int model) {
    TProcessorIdentity identity;
    identity.vendor = "AuthenticAMD";
    identity.family = family;
    identity.model = model;
    TRunContext context;
    context.identity = identity;
    run.context = context;
    return run;
  };
  const TRunResults zen5 = of(JumpRun(), 0x1A, 0x02);
  const TRunResults zen5Again = of(Slowed(JumpRun(), 1.1), 0x1A, 0x02);
  const TRunResults zen4 = of(Slowed(JumpRun(), 1.2), 0x19, 0x61);
  const TKnownFrontEnd* frontEnd = KnownFrontEndOf(*zen5.context);
  ASSERT_TRUE(frontEnd && frontEnd->l2ItlbEntries);
  ASSERT_NE(KnownFrontEndOf(*zen4.context), frontEnd);
  const double entries = static_cast<double>(frontEnd->l2ItlbEntries->value);
  const struct {
    const char* name;
    std::vector<const TRunResults*> runs;
    bool secondHidden;
    bool marked;
  } cases[] = {
      {"one run", {&zen5}, false, true},
      {"two runs of one front end", {&zen5, &zen5Again}, false, true},
      {"two front ends", {&zen5, &zen4}, false, false},
      {"the other front end hidden", {&zen5, &zen4}, true, true},
      {"one run that names no machine", {&zen5, &JumpRun()}, false, false},
  };
  for (const auto& c : cases) {
    std::vector<TExplorerRun> runs;
    for (const TRunResults* run : c.runs) runs.push_back(Kept("run", *run));
    TExplorerView view;
    view.runsHidden[1] = c.secondHidden;
    const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
    const std::size_t pages = picture.plotSeries.size() - 1;
    ASSERT_EQ(picture.plotSeries[pages].back(), std::size_t(PatternCount - 1)) << c.name;
    const int x = ColumnOf(picture, pages, std::log2(entries));
    const QRect plot = picture.plots[pages];
    const int marked =
        CountColor(picture.image, QRect(x, plot.top() + 1, 1, plot.height() - 2), MarkColor);
    EXPECT_EQ(marked > plot.height() / 3, c.marked) << c.name << ": " << marked << " pixels";
  }
}

TEST(DrawExplorer, ARunOfEachKindDrawsItsSeriesInItsPanels) {
  const struct {
    const char* name;
    const TRunResults& run;
    std::vector<std::vector<std::size_t>> plotSeries;
    bool colouredBySeries;
  } cases[] = {
      {"linear", LinearRun(), {{0}, {1}, {2}, {3}, {4}, {5}}, false},
      {"sweep", SweepRun(), {{0}, {1}, {2}, {3}, {4}, {5}}, false},
      {"jumps: the chains beside the page chain", JumpRun(), {{0, 1, 2, 3, 4}, {5}}, true},
  };
  for (const auto& c : cases) {
    const std::vector<TExplorerRun> runs = {Kept("run", c.run)};
    const TExplorerPicture picture = DrawExplorer(runs, {}, 1200, 800);
    EXPECT_EQ(picture.plotSeries, c.plotSeries) << c.name;
    ASSERT_EQ(picture.plots.size(), c.plotSeries.size()) << c.name;
    // Every series shows in its plot, in the run's colour or, as on the jump chart, its own.
    for (std::size_t p = 0; p < picture.plots.size(); ++p) {
      for (const std::size_t k : c.plotSeries[p]) {
        const QRgb color = c.colouredBySeries ? RunColors[k] : RunColors[0];
        EXPECT_GT(CountColor(picture.image, picture.plots[p], color), picture.plots[p].width() / 4)
            << c.name << ", series " << k;
      }
    }
    EXPECT_EQ(picture.shown, picture.whole) << c.name;
  }
}

TEST(DrawExplorer, TheWholeRangeHoldsEverySizeAndAWindowNarrowsWhatIsShown) {
  const std::vector<TExplorerRun> sweep = Runs({&SweepRun()});
  const TExplorerPicture whole = DrawExplorer(sweep, {}, 1200, 800);
  // Every series' first body is the largest whole number of its instructions in 1 KiB.
  double smallest = 1024;
  for (int k = 0; k < PatternCount; ++k) {
    smallest = std::min(smallest, SeriesPoints(SweepRun(), k, TRateUnit::Tick).points[0].size);
  }
  ASSERT_LT(smallest, 1024);
  EXPECT_DOUBLE_EQ(whole.whole.log2Lowest, std::log2(smallest));
  EXPECT_DOUBLE_EQ(whole.whole.log2Highest, 26) << "64 MiB";
  TExplorerView view;
  view.window = TSizeWindow{5, 12};  // reaches below the smallest size
  const TExplorerPicture zoomed = DrawExplorer(sweep, view, 1200, 800);
  EXPECT_DOUBLE_EQ(zoomed.shown.log2Lowest, whole.whole.log2Lowest) << "moved inside";
  EXPECT_DOUBLE_EQ(zoomed.shown.Octaves(), 7) << "its width kept";
  EXPECT_EQ(zoomed.whole, whole.whole);
}

// A run of one size is drawn an octave either side of it, its size in the middle of the plot.
TEST(DrawExplorer, ASingleSizeHasAnOctaveEitherSide) {
  TRunResults one = SweepRun();
  for (int k = 1; k < PatternCount; ++k) one.measured[k] = false;
  one.sweeps[0].resize(1);
  one.rows[0].resize(1);
  one.passes[0].clear();
  const double log2Size = std::log2(SeriesPoints(one, 0, TRateUnit::Tick).points.at(0).size);
  const TExplorerPicture picture = DrawExplorer(Runs({&one}), {}, 800, 500);
  EXPECT_DOUBLE_EQ(picture.whole.log2Lowest, log2Size - 1);
  EXPECT_DOUBLE_EQ(picture.whole.log2Highest, log2Size + 1);
  const QRect plot = picture.plots.at(0);
  EXPECT_NEAR(ColumnOf(picture, 0, log2Size), (plot.left() + plot.right()) / 2.0, 1);
}

// A jump run on a processor the table knows marks its published BTB levels on the chains' panel
// and its instruction TLBs on the page chain's, each on its own panel only.
TEST(DrawExplorer, AJumpRunMarksEachStructureOnItsOwnPanel) {
  constexpr QRgb MarkColor = 0xFF8C8C8C;
  TRunResults run = JumpRun();
  run.context.emplace().identity =
      TProcessorIdentity{AmdVendor, 0x19, 0x61, 2, false, std::nullopt, "Zen 4"};
  const TExplorerPicture picture = DrawExplorer(Runs({&run}), {}, 1200, 800);
  ASSERT_EQ(picture.plots.size(), 2u);
  // The mark pixels of the columns about `count` in plot p.
  const auto markedAt = [&](std::size_t p, double count) {
    const QRect plot = picture.plots[p];
    const int x = ColumnOf(picture, p, std::log2(count));
    return CountColor(picture.image, QRect(x - 1, plot.top() + 1, 3, plot.height() - 2),
                      MarkColor) > plot.height() / 4;
  };
  const struct {
    const char* name;
    double count;
    bool onJumps, onPages;
  } marks[] = {{"L1 BTB", 1536, true, false},
               {"L2 BTB", 7168, true, false},
               {"L1 iTLB", 64, false, true},
               {"L2 iTLB", 512, false, true}};
  for (const auto& mark : marks) {
    EXPECT_EQ(markedAt(0, mark.count), mark.onJumps) << mark.name << " on the jump chains";
    EXPECT_EQ(markedAt(1, mark.count), mark.onPages) << mark.name << " on the page chain";
  }
}

TEST(DrawExplorer, RefusesRunsItCannotShow) {
  const std::vector<TExplorerRun> mixed = {Kept("sweep", SweepRun()), Kept("chains", JumpRun())};
  try {
    DrawExplorer(mixed, {}, 800, 600);
    FAIL() << "patterns and jump chains overlaid";
  } catch (const TCompareError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("\"sweep\" holds instruction patterns"), std::string::npos) << message;
    EXPECT_NE(message.find("\"chains\" holds jump chains"), std::string::npos) << message;
  }
  EXPECT_THROW(RequireOneForm(mixed), TCompareError);
  EXPECT_NO_THROW(RequireOneForm(Runs({&SweepRun(), &LinearRun()})));

  const std::vector<TRunResults> nine(9, LinearRun());
  std::vector<TExplorerRun> tooMany;
  for (const TRunResults& run : nine) tooMany.push_back({"run", run});
  EXPECT_THROW(DrawExplorer(tooMany, {}, 800, 600), std::invalid_argument);
  TExplorerView view;
  view.baseline = 1;
  EXPECT_THROW(DrawExplorer(Runs({&LinearRun()}), view, 800, 600), std::invalid_argument);
  view = {};
  view.unit = TRateUnit::Cycle;  // the recorded runs have no core-clock estimate
  EXPECT_THROW(DrawExplorer(Runs({&LinearRun()}), view, 800, 600), TCompareError);
}

// --- Hit-testing: the pixels the chart drew are where the arithmetic says

TEST(HitTesting, ThePowersOfTwoAreDrawnAtTheColumnsTheArithmeticGives) {
  TExplorerView view;
  const std::vector<TExplorerRun> sweep = Runs({&SweepRun()});
  for (const std::optional<TSizeWindow>& window :
       {std::optional<TSizeWindow>{}, std::optional<TSizeWindow>{TSizeWindow{13.3, 17.9}}}) {
    view.window = window;
    const TExplorerPicture picture = DrawExplorer(sweep, view, 1000, 700);
    for (std::size_t p = 0; p < picture.plots.size(); ++p) {
      const QRect plot = picture.plots[p];
      EXPECT_EQ(ColumnOf(picture, p, picture.shown.log2Lowest), plot.left());
      EXPECT_EQ(ColumnOf(picture, p, picture.shown.log2Highest), plot.right());
      for (int power = int(std::ceil(picture.shown.log2Lowest)) + 1;
           power < picture.shown.log2Highest - 0.1; ++power) {
        // The gridline fills most of its column; beside it only the rate gridlines cross.
        const int x = ColumnOf(picture, p, power);
        const QRect column(x, plot.top() + 1, 1, plot.height() - 2);
        EXPECT_GT(CountColor(picture.image, column, GridColor), column.height() / 2)
            << "plot " << p << ", 2^" << power;
        for (const int beside : {-2, 2}) {
          EXPECT_LT(CountColor(picture.image, column.translated(beside, 0), GridColor), 12)
              << "plot " << p << ", 2^" << power;
        }
      }
    }
  }
}

TEST(HitTesting, AWindowNarrowerThanAnOctaveHasGridlinesAtItsStepsColumns) {
  TExplorerView view;
  // The step is the power of two that puts four to eight of them in the window.
  const struct {
    TSizeWindow window;
    double step;  // bytes between gridlines
  } cases[] = {
      {{14.05, 14.3}, 512},    // 16.6 KiB to 19.7 KiB: 3.1 KiB across
      {{14, 14.25}, 512},      // 16 KiB to 19.0 KiB: a power at the left edge only
      {{20.6, 21.4}, 262144},  // 1.51 MiB to 2.64 MiB
  };
  for (const auto& c : cases) {
    view.window = c.window;
    const TExplorerPicture picture = DrawExplorer(Runs({&SweepRun()}), view, 1200, 800);
    ASSERT_EQ(picture.shown, c.window);
    const QRect plot = picture.plots[0];
    const double lowest = std::exp2(c.window.log2Lowest), highest = std::exp2(c.window.log2Highest);
    int gridlines = 0;
    for (double size = std::ceil(lowest / c.step) * c.step; size <= highest; size += c.step) {
      const int x = ColumnOf(picture, 0, std::log2(size));
      if (x <= plot.left() || x >= plot.right()) continue;
      const QRect column(x, plot.top() + 1, 1, plot.height() - 2);
      EXPECT_GT(CountColor(picture.image, column, GridColor), column.height() / 2)
          << c.window.log2Lowest << ", " << size;
      ++gridlines;
    }
    EXPECT_GE(gridlines, 4) << c.window.log2Lowest;
  }
}

TEST(HitTesting, ColumnsAndSizesConvertBothWaysWithinHalfAPixel) {
  TExplorerView view;
  view.window = TSizeWindow{11.5, 14};
  const TExplorerPicture picture = DrawExplorer(Runs({&SweepRun()}), view, 1200, 800);
  for (std::size_t p : {std::size_t{0}, picture.plots.size() - 1}) {
    const QRect plot = picture.plots[p];
    for (int x = plot.left(); x <= plot.right(); x += 37) {
      EXPECT_EQ(ColumnOf(picture, p, Log2SizeAt(picture, p, x)), x);
    }
    const double pixel = picture.shown.Octaves() / (plot.right() - plot.left());
    EXPECT_NEAR(Log2SizeAt(picture, p, plot.left()), 11.5, 1e-12);
    EXPECT_NEAR(Log2SizeAt(picture, p, plot.right()), 14, 1e-12);
    // A drag either way selects the same range.
    const TSizeWindow dragged = WindowBetween(picture, p, plot.right() - 10, plot.left() + 10);
    EXPECT_NEAR(dragged.log2Lowest, 11.5 + 10 * pixel, 1e-9);
    EXPECT_NEAR(dragged.log2Highest, 14 - 10 * pixel, 1e-9);
    // A drag of a pixel or two gives the narrowest window about it.
    EXPECT_NEAR(WindowBetween(picture, p, plot.left() + 100, plot.left() + 101).Octaves(),
                MinWindowOctaves, 1e-12);
  }
}

TEST(HitTesting, PointsFindTheirPlotAndNothingBetweenPlots) {
  const TExplorerPicture picture = DrawExplorer(Runs({&SweepRun()}), {}, 1200, 800);
  for (std::size_t p = 0; p < picture.plots.size(); ++p) {
    const QRect plot = picture.plots[p];
    for (const QPoint point : {plot.topLeft(), plot.center(), plot.bottomRight()}) {
      EXPECT_EQ(PlotAt(picture, point), p);
    }
    EXPECT_EQ(PlotAt(picture, plot.topLeft() - QPoint(1, 0)), std::nullopt) << p;
  }
  EXPECT_EQ(PlotAt(picture, {0, 0}), std::nullopt);
  EXPECT_EQ(LegendAt(picture, picture.plots[0].center()), std::nullopt);
}

// --- The legend hides and shows

TEST(Legend, ClickingASeriesHidesItsPanelAndClickingAgainBringsItBack) {
  const std::vector<TExplorerRun> runs = Runs({&SweepRun()});
  TExplorerView view;
  const TExplorerPicture before = DrawExplorer(runs, view, 1200, 800);
  ASSERT_EQ(before.legend.size(), std::size_t(PatternCount)) << "one run: its series only";
  const std::optional<TLegendKey> key =
      LegendAt(before, CentreOf(before, {TLegendKey::TWhat::Series, 2}));
  ASSERT_EQ(key, (TLegendKey{TLegendKey::TWhat::Series, 2}));
  Toggle(view, *key);
  EXPECT_TRUE(view.seriesHidden[2]);
  const TExplorerPicture hidden = DrawExplorer(runs, view, 1200, 800);
  EXPECT_EQ(hidden.plotSeries, (std::vector<std::vector<std::size_t>>{{0}, {1}, {3}, {4}, {5}}));
  EXPECT_EQ(hidden.legend.size(), before.legend.size()) << "kept, to be clicked back";
  Toggle(view, *LegendAt(hidden, CentreOf(hidden, {TLegendKey::TWhat::Series, 2})));
  EXPECT_FALSE(view.seriesHidden[2]);
  EXPECT_EQ(DrawExplorer(runs, view, 1200, 800).image, before.image);
}

TEST(Legend, AHiddenRunLeavesTheOthersTheirColours) {
  // Apart, so that no line hides another.
  const TRunResults slower = Slowed(SweepRun(), 1.4), slowest = Slowed(SweepRun(), 2);
  const std::vector<TExplorerRun> runs = Runs({&SweepRun(), &slower, &slowest});
  TExplorerView view;
  const TExplorerPicture before = DrawExplorer(runs, view, 1200, 800);
  EXPECT_EQ(ColoursInPlots(before),
            (std::vector<bool>{true, true, true, false, false, false, false, false}));
  ASSERT_EQ(before.legend.size(), 3 + std::size_t(PatternCount)) << "the runs, then the series";
  Toggle(view, *LegendAt(before, CentreOf(before, {TLegendKey::TWhat::Run, 0})));
  EXPECT_TRUE(view.runsHidden[0]);
  const TExplorerPicture hidden = DrawExplorer(runs, view, 1200, 800);
  EXPECT_EQ(ColoursInPlots(hidden),
            (std::vector<bool>{false, true, true, false, false, false, false, false}));
  EXPECT_EQ(hidden.legend.size(), before.legend.size());
  // The hidden run's legend swatch is paler than its colour, the others' as they were.
  const QRect hiddenEntry = hidden.legend[0].first;
  EXPECT_EQ(CountColor(hidden.image, hiddenEntry, RunColors[0]), 0);
  EXPECT_GT(CountColor(hidden.image, hidden.legend[1].first, RunColors[1]), 0);
}

TEST(Legend, AllInOneColoursOneRunsSeriesAndDashesSeveralRunsSeries) {
  TExplorerView view;
  view.layout = TPanelLayout::AllInOne;
  const TExplorerPicture one = DrawExplorer(Runs({&SweepRun()}), view, 1200, 800);
  ASSERT_EQ(one.plots.size(), 1u);
  EXPECT_EQ(one.plotSeries.front(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(ColoursInPlots(one),
            (std::vector<bool>{true, true, true, true, true, true, false, false}));
  const TRunResults slower = Slowed(SweepRun(), 1.4);
  const TExplorerPicture two = DrawExplorer(Runs({&SweepRun(), &slower}), view, 1200, 800);
  EXPECT_EQ(ColoursInPlots(two),
            (std::vector<bool>{true, true, false, false, false, false, false, false}));
  EXPECT_EQ(two.legend.size(), 2 + std::size_t(PatternCount));
  for (std::size_t i = 0; i < two.legend.size(); ++i) {
    const TLegendKey expected = i < 2 ? TLegendKey{TLegendKey::TWhat::Run, i}
                                      : TLegendKey{TLegendKey::TWhat::Series, i - 2};
    EXPECT_EQ(two.legend[i].second, expected) << i;
  }
}

// --- Baseline

TEST(BaselineRateAt, TakesTheSampleThereOrInterpolatesOnLog2Size) {
  const std::vector<TChartPoint> points = {{1024, 2}, {2048, 4}, {8192, 3}};
  const std::vector<double> spreads = {0.01, 0.03, 0.02};
  const struct {
    const char* name;
    double log2Size;
    std::optional<double> rate;
    double spread;
  } cases[] = {
      {"the first sample", 10, 2, 0.01},
      {"halfway on log2 size", 10.5, 3, 0.03},
      {"a quarter of two octaves", 11.5, 3.75, 0.03},
      {"the last sample", 13, 3, 0.02},
      {"below the first", 9.9, std::nullopt, 0},
      {"above the last", 13.1, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const std::optional<TBaselineRate> rate = BaselineRateAt(points, spreads, c.log2Size);
    ASSERT_EQ(rate.has_value(), c.rate.has_value()) << c.name;
    if (!rate) continue;
    EXPECT_NEAR(rate->rate, *c.rate, 1e-12) << c.name;
    EXPECT_DOUBLE_EQ(rate->spread, c.spread) << c.name;
  }
}

TEST(Baseline, RatesBecomeRatiosToTheBaselineAndItIsNotDrawn) {
  const TRunResults slowed = Slowed(SweepRun(), 2);  // every rate halved
  const std::vector<TExplorerRun> runs = Runs({&SweepRun(), &slowed});
  TExplorerView view;
  view.baseline = 0;
  const TExplorerLines lines = ExplorerLines(runs, view);
  ASSERT_EQ(lines.panels.size(), std::size_t(PatternCount));
  for (const TExplorerPanel& panel : lines.panels) {
    ASSERT_EQ(panel.lines.size(), 1u) << panel.title;
    EXPECT_EQ(panel.lines[0].run, 1u);
    for (const TChartPoint& point : panel.lines[0].points) {
      EXPECT_NEAR(point.rate, 0.5, 1e-4) << panel.title << " at " << point.size;
    }
  }
  // The picture: run B's colour, not run A's, and a line at 1 across every plot.
  const TExplorerPicture picture = DrawExplorer(runs, view, 1200, 800);
  EXPECT_EQ(ColoursInPlots(picture),
            (std::vector<bool>{false, true, false, false, false, false, false, false}));
}

TEST(Baseline, ALinearRunAgainstASweepIsComparedWhereTheSweepReaches) {
  const std::vector<TExplorerRun> runs = Runs({&LinearRun(), &SweepRun()});
  TExplorerView view;
  view.baseline = 1;
  const TExplorerLines lines = ExplorerLines(runs, view);
  const TExplorerLine& line = lines.panels.at(0).lines.at(0);
  ASSERT_FALSE(line.points.empty());
  // The sweep starts at 1 KiB: the linear run's smaller bodies have no ratio.
  EXPECT_GE(line.points.front().size, 1024);
  const std::vector<double> linear = SeriesRates(LinearRun(), 0, TRateUnit::Tick);
  const TSeriesPoints sweep = SeriesPoints(SweepRun(), 0, TRateUnit::Tick);
  for (std::size_t i = 0; i < line.points.size(); i += 17) {
    const std::optional<TBaselineRate> base =
        BaselineRateAt(sweep.points, {}, std::log2(line.points[i].size));
    ASSERT_TRUE(base);
    EXPECT_DOUBLE_EQ(line.points[i].rate, linear[line.samples[i]] / base->rate);
  }
}

// --- Steps

TEST(StepLinks, AreTheSummarysStepsWordForWordAtTheirSizes) {
  for (const TRunResults* results : {&SweepRun(), &JumpRun(), &LinearRun()}) {
    const std::vector<TExplorerRun> runs = {Kept("A", *results), Kept("B", *results)};
    const std::vector<TStepLink> links = StepLinks(runs);
    const std::vector<TSummaryStep> steps = SummaryStepsOf(*results);
    const std::string summary = SummaryOf(*results);
    std::size_t lines = 0;
    for (std::size_t at = summary.find("  step "); at != std::string::npos;
         at = summary.find("  step ", at + 1)) {
      ++lines;
    }
    ASSERT_GT(lines, 0u);
    ASSERT_EQ(links.size(), 2 * lines) << "each run's steps";
    for (std::size_t i = 0; i < links.size(); ++i) {
      const TStepLink& link = links[i];
      EXPECT_EQ(link.run, i < lines ? 0u : 1u);
      EXPECT_NE(summary.find("  " + link.text + "\n"), std::string::npos) << link.text;
      const TSummaryStep& step = steps.at(i % lines);
      EXPECT_EQ(link.series, std::size_t(step.series));
      EXPECT_DOUBLE_EQ(link.log2Size, std::log2(double(step.size)));
    }
  }
}

}  // namespace
}  // namespace trellion
