#include "view/comparison_chart.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "measure/patterns.h"
#include "view/chart_style.h"

namespace trellion {
namespace {

TEST(ComparisonChart, ItsFontIsInstalled) {
  const QFontInfo font{QFont(ChartFontFamily)};
  EXPECT_EQ(font.family().toStdString(), ChartFontFamily);
}

// --- Pictures

// A run at one rate throughout, at every 1 KiB from 1 KiB to 256 KiB, in the given panels.
TChartRun FlatRun(const std::string& label, double rate, std::vector<int> patterns) {
  TChartRun run;
  run.label = label;
  for (int k : patterns) {
    if (static_cast<std::size_t>(k) >= run.series.size()) run.series.resize(k + 1);
    for (int body = 1024; body <= 262144; body += 1024)
      run.series[k].push_back({double(body), rate});
  }
  return run;
}

int CountColor(const QImage& image, const QRect& area, QRgb color) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == color;
  }
  return count;
}

bool IsDark(QRgb color) {
  return qRed(color) < 100 && qGreen(color) < 100 && qBlue(color) < 100;
}

TEST(ComparisonChart, EachRunsColourAppearsInThePanelsWhereItHasData) {
  TComparisonChart chart;
  chart.rateName = "instructions per tick";
  chart.runs = {FlatRun("all", 6, {0, 1, 2, 3, 4, 5}), FlatRun("no ADD", 4, {0, 1, 2, 3, 4}),
                FlatRun("LEA only", 2, {2})};
  const TChartPicture picture = DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight);
  ASSERT_EQ(picture.image.size(), QSize(DefaultChartWidth, DefaultChartHeight));
  ASSERT_EQ(picture.layout.plots.size(), std::size_t(PatternCount)) << "one panel per pattern";
  // Three columns, two rows.
  EXPECT_EQ(picture.layout.plots[2].top(), picture.layout.plots[0].top());
  EXPECT_EQ(picture.layout.plots[3].left(), picture.layout.plots[0].left());
  EXPECT_GT(picture.layout.plots[3].top(), picture.layout.plots[0].bottom());
  for (int k = 0; k < PatternCount; ++k) {
    const QRect plot = picture.layout.plots[k];
    ASSERT_TRUE(picture.image.rect().contains(plot)) << k;
    for (std::size_t r = 0; r < chart.runs.size(); ++r) {
      const int pixels = CountColor(picture.image, plot, RunColors[r]);
      if (std::size_t(k) >= chart.runs[r].series.size() || chart.runs[r].series[k].empty()) {
        EXPECT_EQ(pixels, 0) << "run " << r << " has no data in panel " << k;
      } else {
        // A line across the plot, at least a pixel thick in its own colour.
        EXPECT_GE(pixels, plot.width() * 9 / 10) << "run " << r << " in panel " << k;
      }
    }
  }
  for (int k = 1; k < PatternCount; ++k) {
    EXPECT_FALSE(picture.layout.plots[k].intersects(picture.layout.plots[k - 1])) << k;
  }
}

TEST(ComparisonChart, LegendShowsEachRunsColourBesideItsName) {
  TComparisonChart chart;
  for (std::size_t r = 0; r < RunColors.size(); ++r) {
    chart.runs.push_back(FlatRun("Run number " + std::to_string(r + 1), 1.0 + r, {0}));
  }
  const TChartPicture picture = DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight);
  ASSERT_EQ(picture.layout.legendSwatches.size(), RunColors.size());
  for (std::size_t r = 0; r < RunColors.size(); ++r) {
    const QRect swatch = picture.layout.legendSwatches[r];
    ASSERT_TRUE(picture.image.rect().contains(swatch)) << r;
    EXPECT_EQ(picture.image.pixel(swatch.center()), RunColors[r]) << r;
    EXPECT_EQ(CountColor(picture.image, swatch, RunColors[r]), swatch.width() * swatch.height())
        << r;
    for (int k = 0; k < PatternCount; ++k) {
      EXPECT_FALSE(swatch.intersects(picture.layout.plots[k])) << r << " over panel " << k;
    }
    // The name: dark text right of the swatch.
    const QRect name(swatch.right() + 2, swatch.top() - 4, 60, swatch.height() + 8);
    int dark = 0;
    for (int y = name.top(); y <= name.bottom(); ++y) {
      for (int x = name.left(); x <= name.right(); ++x) dark += IsDark(picture.image.pixel(x, y));
    }
    EXPECT_GT(dark, 10) << "no name beside swatch " << r;
  }
}

// Columns of `plot` where `color` runs up a tenth of the plot's height or more: the vertical
// parts of a line.
std::vector<int> VerticalColumns(const QImage& image, const QRect& plot, QRgb color) {
  std::vector<int> columns;
  for (int x = plot.left(); x <= plot.right(); ++x) {
    if (CountColor(image, QRect(x, plot.top(), 1, plot.height()), color) > plot.height() / 10) {
      columns.push_back(x);
    }
  }
  return columns;
}

TEST(ComparisonChart, BodySizeAxisIsLogarithmicWithTicksAtPowersOfTwo) {
  // From 1 KiB to 256 KiB: eight octaves. The rate drops at 4 KiB and at 64 KiB.
  TChartRun run;
  run.label = "steps";
  run.series.resize(1);
  for (int body = 1024; body <= 262144; body += 1024) {
    if (body == 4096) run.series[0].push_back({4096, 8});
    if (body == 65536) run.series[0].push_back({65536, 4});
    run.series[0].push_back({double(body), body < 4096 ? 8.0 : body < 65536 ? 4.0 : 2.0});
  }
  TComparisonChart chart;
  chart.runs = {run};
  chart.marks = {{"L1i", 32768, {}}, {"L2", 1 << 20, {}}};
  const TChartPicture picture = DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight);
  const QImage& image = picture.image;
  const QRect plot = picture.layout.plots[0];
  ASSERT_GT(plot.width(), 200);

  // Where log2 puts a body size between the plot's left (1 KiB) and right (256 KiB) columns.
  const auto expectedColumn = [&](double bytes) {
    return plot.left() + (std::log2(bytes) - 10) / 8 * (plot.right() - plot.left());
  };
  // The axis runs along the plot's bottom, with a tick below it at each power of two.
  EXPECT_TRUE(IsDark(image.pixel(plot.left(), plot.bottom())));
  EXPECT_TRUE(IsDark(image.pixel(plot.right(), plot.bottom())));
  std::vector<int> ticks;
  for (int x = plot.left() - 2; x <= plot.right() + 2; ++x) {
    if (IsDark(image.pixel(x, plot.bottom() + 2))) ticks.push_back(x);
  }
  ASSERT_EQ(ticks.size(), 9u) << "1, 2, 4 ... 256 KiB";
  for (int power = 10; power <= 18; ++power) {
    EXPECT_NEAR(ticks[power - 10], expectedColumn(std::ldexp(1.0, power)), 1.0) << power;
  }

  const std::vector<int> drops = VerticalColumns(image, plot, RunColors[0]);
  ASSERT_FALSE(drops.empty());
  EXPECT_NEAR(drops.front(), expectedColumn(4096), 1.0) << "the drop at 4 KiB";
  EXPECT_NEAR(drops.back(), expectedColumn(65536), 1.0) << "the drop at 64 KiB";
  for (int x : drops) {
    EXPECT_TRUE(std::abs(x - expectedColumn(4096)) <= 1 || std::abs(x - expectedColumn(65536)) <= 1)
        << x;
  }

  // The L1i mark: a thin grey line at 32 KiB, down most of the plot; L2 lies beyond the axis.
  const int mark = static_cast<int>(std::lround(expectedColumn(32768)));
  int grey = 0;
  for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
    const QRgb pixel = image.pixel(mark, y);
    grey += qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qRed(pixel) < 200;
  }
  EXPECT_GT(grey, plot.height() * 3 / 4);
}

TEST(ComparisonChart, PanelsAndTheSizeAxisAreWhatTheChartSays) {
  // Jump counts from 1 to 64K: one run in the first panel only, one in the second only.
  TComparisonChart chart;
  chart.rateName = "jumps per cycle";
  chart.panels = {"spacings", "page chain"};
  chart.sizeName = "jumps";
  chart.sizeAxis = TSizeAxis::Count;
  chart.runs.resize(2);
  chart.runs[0].label = "left";
  chart.runs[0].series.resize(1);
  chart.runs[1].label = "right";
  chart.runs[1].series.resize(2);
  for (int jumps = 1; jumps <= 65536; jumps *= 2) {
    chart.runs[0].series[0].push_back({double(jumps), 1});
    chart.runs[1].series[1].push_back({double(jumps), 0.5});
  }
  const TChartPicture picture = DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight);
  ASSERT_EQ(picture.layout.plots.size(), 2u);
  const QRect left = picture.layout.plots[0], right = picture.layout.plots[1];
  ASSERT_TRUE(picture.image.rect().contains(left));
  ASSERT_TRUE(picture.image.rect().contains(right));
  EXPECT_FALSE(left.intersects(right));
  EXPECT_LT(left.right(), right.left());
  EXPECT_EQ(left.top(), right.top()) << "one row";
  EXPECT_GT(right.width(), DefaultChartWidth / 3) << "two columns, not three";
  for (const auto& [plot, run, other] : {std::tuple(left, 0, 1), std::tuple(right, 1, 0)}) {
    EXPECT_GE(CountColor(picture.image, plot, RunColors[run]), plot.width() * 9 / 10) << run;
    EXPECT_EQ(CountColor(picture.image, plot, RunColors[other]), 0) << other;
  }

  EXPECT_EQ(ComparisonChartTitle(chart),
            "Jumps per cycle against jumps (log\u2082 scale; K = 1024)");
  TComparisonChart patterns;
  patterns.rateName = "instructions per tick";
  EXPECT_EQ(ComparisonChartTitle(patterns),
            "Instructions per tick against loop body size in bytes (log\u2082 scale; K = KiB)");
}

// Labels of marks close together, and of marks near the right edge, overlap no other label and
// stay inside their plot, at the default size and a small one; a label with room beside its mark
// between the others crosses no other mark.
TEST(ComparisonChart, MarkLabelsStaggerAndStayInsideTheirPlot) {
  TComparisonChart chart;
  chart.runs = {FlatRun("run", 2, {0, 1, 2, 3, 4, 5})};
  chart.marks = {{"L1i", 32768, {}}, {"L1 iTLB reach (Zen 5)", 36864, {}},
                 {"L2", 131072, {}}, {"L2 iTLB reach (Zen 5)", 147456, {}},
                 {"L3", 229376, {}}, {"near the end", 253952, {}},
                 {"alone", 2048, {}}};
  for (const QSize size : {QSize(1200, 800), QSize(700, 450)}) {
    const TChartPicture picture = DrawComparisonChart(chart, size.width(), size.height());
    ASSERT_EQ(picture.layout.markLabels.size(), picture.layout.plots.size());
    for (std::size_t p = 0; p < picture.layout.plots.size(); ++p) {
      const QRect& plot = picture.layout.plots[p];
      const std::vector<QRect>& labels = picture.layout.markLabels[p];
      ASSERT_EQ(labels.size(), chart.marks.size());
      for (std::size_t a = 0; a < labels.size(); ++a) {
        EXPECT_TRUE(plot.contains(labels[a])) << size.width() << " panel " << p << " label " << a;
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
          EXPECT_FALSE(labels[a].intersects(labels[b]))
              << size.width() << " panel " << p << ": labels " << a << " and " << b;
        }
      }
      // "alone" at 2 KiB has four octaves free on its right.
      const QRect& alone = labels.back();
      for (std::size_t m = 0; m + 1 < chart.marks.size(); ++m) {
        const int x = static_cast<int>(std::lround(
            SizeColumn(picture.layout.plotSizes[p], plot, std::log2(chart.marks[m].size))));
        EXPECT_FALSE(x >= alone.left() && x <= alone.right()) << size.width() << " mark " << m;
      }
    }
  }
}

// Where marks crowd, a label that cannot sit beside its line without crossing another moves off
// it to where it crosses none, with a short leader back to its own line; where there is no such
// place near, it sits beside its line and the lines it lies across break behind it. The second
// picture has both.
TEST(ComparisonChart, CrowdedMarkLabelsMoveOffTheirLinesWithALeaderBack) {
  const struct {
    const char* name;
    std::vector<TChartMark> marks;
    QSize size;
    bool moves;    // some label is moved off its line
    bool crosses;  // some label lies across another's line
  } cases[] = {
      {"three marks an eighth of a doubling apart",
       {{"L1i", 32768, {}}, {"op cache (Zen 5)", 36864, {}}, {"L2", 40960, {}}},
       QSize(1200, 800),
       true,
       false},
      {"long labels packed into small panels",
       {{"L1i", 32768, {}},
        {"L1 iTLB reach (Zen 5)", 36864, {}},
        {"L2", 49152, {}},
        {"L2 iTLB reach (Zen 5)", 65536, {}},
        {"L3", 81920, {}}},
       QSize(700, 450),
       true,
       true},
  };
  for (const auto& row : cases) {
    TComparisonChart chart;
    chart.runs = {FlatRun("run", 2, {0, 1, 2, 3, 4, 5})};
    chart.marks = row.marks;
    const TChartPicture picture = DrawComparisonChart(chart, row.size.width(), row.size.height());
    ASSERT_EQ(picture.layout.markLeaders.size(), picture.layout.plots.size()) << row.name;
    bool moved = false, crossed = false;
    for (std::size_t p = 0; p < picture.layout.plots.size(); ++p) {
      const QRect& plot = picture.layout.plots[p];
      const std::vector<QRect>& labels = picture.layout.markLabels[p];
      const std::vector<QLine>& leaders = picture.layout.markLeaders[p];
      ASSERT_EQ(labels.size(), row.marks.size()) << row.name;
      ASSERT_EQ(leaders.size(), labels.size()) << row.name;
      std::vector<int> xs;
      for (const TChartMark& mark : row.marks) {
        xs.push_back(static_cast<int>(
            std::lround(SizeColumn(picture.layout.plotSizes[p], plot, std::log2(mark.size)))));
      }
      for (std::size_t m = 0; m < labels.size(); ++m) {
        const QRect& label = labels[m];
        const bool beside = label.left() == xs[m] + 3 || label.right() == xs[m] - 4;
        EXPECT_EQ(leaders[m].isNull(), beside) << row.name << " panel " << p << " mark " << m;
        if (!beside) {
          moved = true;
          // From beside its own line to beside its label, across the label's middle.
          const QLine& leader = leaders[m];
          const bool onRight = label.left() > xs[m];
          EXPECT_EQ(leader.y1(), label.center().y()) << row.name << " mark " << m;
          EXPECT_EQ(leader.y2(), leader.y1()) << row.name << " mark " << m;
          EXPECT_EQ(std::min(leader.x1(), leader.x2()), onRight ? xs[m] + 1 : label.right() + 2)
              << row.name << " mark " << m;
          EXPECT_EQ(std::max(leader.x1(), leader.x2()), onRight ? label.left() - 2 : xs[m] - 1)
              << row.name << " mark " << m;
          EXPECT_EQ(picture.image.pixel(onRight ? xs[m] + 1 : xs[m] - 1, leader.y1()),
                    MarkTextColor)
              << row.name << " mark " << m;
        }
        for (std::size_t other = 0; other < xs.size(); ++other) {
          if (other == m || xs[other] < label.left() || xs[other] > label.right()) continue;
          EXPECT_TRUE(beside) << row.name << ": a moved label lies across another's line";
          crossed = true;
          for (int y = label.top() - 1; y <= label.bottom() + 1; ++y) {
            EXPECT_NE(picture.image.pixel(xs[other], y), MarkColor)
                << row.name << " panel " << p << ": mark " << other << "'s line runs through "
                << "label " << m << " at y " << y;
          }
        }
      }
    }
    EXPECT_EQ(moved, row.moves) << row.name;
    EXPECT_EQ(crossed, row.crosses) << row.name;
  }
}

TEST(ComparisonChart, WithoutPanelsItDrawsTheTitleAndLegendOnly) {
  TComparisonChart chart;
  chart.panels.clear();
  chart.runs.resize(1);
  chart.runs[0].label = "alone";
  const TChartPicture picture = DrawComparisonChart(chart, DefaultChartWidth, DefaultChartHeight);
  EXPECT_TRUE(picture.layout.plots.empty());
  ASSERT_EQ(picture.layout.legendSwatches.size(), 1u);
  EXPECT_EQ(picture.image.pixel(picture.layout.legendSwatches[0].center()), RunColors[0]);
}

TEST(ComparisonChart, AnySizeFromOnePixelDraws) {
  TComparisonChart chart;
  chart.runs = {FlatRun("a", 1, {0, 1}), FlatRun("b", 2, {0})};
  for (const QSize size : {QSize(1, 1), QSize(60, 40), QSize(400, 2000), QSize(2400, 1600)}) {
    EXPECT_EQ(DrawComparisonChart(chart, size.width(), size.height()).image.size(), size);
  }
  EXPECT_EQ(DrawComparisonChart({}, 300, 200).image.size(), QSize(300, 200)) << "no runs";
}

TEST(ComparisonChart, RefusesWhatItCannotDraw) {
  TComparisonChart tooMany;
  for (std::size_t r = 0; r <= RunColors.size(); ++r) tooMany.runs.push_back(FlatRun("x", 1, {0}));
  EXPECT_THROW(DrawComparisonChart(tooMany, 100, 100), std::invalid_argument);

  TComparisonChart chart;
  chart.runs = {FlatRun("a", 1, {0})};
  EXPECT_THROW(DrawComparisonChart(chart, 0, 100), std::invalid_argument);
  EXPECT_THROW(DrawComparisonChart(chart, 100, -1), std::invalid_argument);

  for (const TChartPoint point : {TChartPoint{0, 1}, TChartPoint{1024, 0},
                                  TChartPoint{std::numeric_limits<double>::quiet_NaN(), 1},
                                  TChartPoint{1024, std::numeric_limits<double>::infinity()}}) {
    TComparisonChart bad = chart;
    bad.runs[0].series.resize(4);
    bad.runs[0].series[3].push_back(point);
    EXPECT_THROW(DrawComparisonChart(bad, 100, 100), std::invalid_argument)
        << point.size << " at " << point.rate;
  }

  TComparisonChart twoPanels = chart;
  twoPanels.panels = {"first", "second"};
  twoPanels.runs[0].series.resize(3);
  EXPECT_THROW(DrawComparisonChart(twoPanels, 100, 100), std::invalid_argument)
      << "a series for a third panel";
}

}  // namespace
}  // namespace trellion

namespace trellion {
namespace {

// A jump run's shape: a few costly short chains, then costs a tenth of theirs.
TComparisonChart ShortChainsCostMore() {
  TComparisonChart chart;
  chart.panels = {"Jump chains"};
  chart.sizeAxis = TSizeAxis::Count;
  chart.runs = {{"4 bytes apart", {{{1, 28}, {2, 26}, {4, 23}, {8, 1.8}, {64, 0.9}, {4096, 0.3}}}},
                {"8 bytes apart", {{{1, 27}, {8, 1.9}, {512, 1.2}}}}};
  return chart;
}

// A fitted axis ends just above the highest rate from its size on, in any run, and says that it
// clips the rates below that size; without a fit the same points set a higher, unclipped axis.
TEST(RateAxisOf, AFittedAxisHoldsTheRatesFromItsSizeOnAndClipsTheRest) {
  TComparisonChart chart = ShortChainsCostMore();
  const TRateAxis whole = RateAxisOf(chart, 0);
  EXPECT_GE(whole.top, 28);
  EXPECT_FALSE(whole.clipped);

  chart.rateFit = TRateFit{8, "costs at fewer than 8 jumps clipped"};
  const TRateAxis fitted = RateAxisOf(chart, 0);
  // 1.9 with 5 % headroom is 1.995: steps of 0.5 up to 2.
  EXPECT_DOUBLE_EQ(fitted.top, 2.0);
  EXPECT_DOUBLE_EQ(fitted.step, 0.5);
  EXPECT_TRUE(fitted.clipped);
  std::vector<QString> labels = fitted.Labels();
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back(), "2.0");
}

// A log axis runs over the powers of two around the rates it holds: from the power below the
// least (0.3 → 0.25) to the power above the highest with its headroom (1.9 × 1.05 → 2), a
// gridline at each power between.
TEST(RateAxisOf, ALogAxisSpansThePowersOfTwoAroundItsRates) {
  TComparisonChart chart = ShortChainsCostMore();
  chart.logRates = true;
  chart.rateFit = TRateFit{8, "costs at fewer than 8 jumps clipped"};
  const TRateAxis axis = RateAxisOf(chart, 0);
  EXPECT_TRUE(axis.logScale);
  EXPECT_DOUBLE_EQ(axis.bottom, 0.25);
  EXPECT_DOUBLE_EQ(axis.top, 2.0);
  EXPECT_TRUE(axis.clipped);
  EXPECT_EQ(axis.Ticks(), (std::vector<double>{0.25, 0.5, 1, 2}));
  EXPECT_EQ(axis.Labels(), (std::vector<QString>{"0.25", "0.5", "1", "2"}));

  chart.rateFit.reset();
  const TRateAxis whole = RateAxisOf(chart, 0);
  EXPECT_DOUBLE_EQ(whole.top, 32.0);  // 28 × 1.05
  EXPECT_FALSE(whole.clipped);
}

// A fit clips nothing where every rate lies within it, and a panel with no points from its size
// on keeps the axis of all its points rather than none.
TEST(RateAxisOf, AFitClipsOnlyWhereARateLiesAboveIt) {
  TComparisonChart chart = ShortChainsCostMore();
  chart.rateFit = TRateFit{8, "clipped"};
  for (TChartRun& run : chart.runs) {
    std::erase_if(run.series[0], [](const TChartPoint& point) { return point.size < 8; });
  }
  EXPECT_FALSE(RateAxisOf(chart, 0).clipped);
  EXPECT_DOUBLE_EQ(RateAxisOf(chart, 0).top, 2.0);

  chart.rateFit = TRateFit{1 << 20, "clipped"};
  const TRateAxis beyond = RateAxisOf(chart, 0);
  EXPECT_DOUBLE_EQ(beyond.top, 2.0);
  EXPECT_FALSE(beyond.clipped);
}

// A rate above the fitted top is drawn on the top edge rather than cut off: the panel's top rows
// hold the run's colour over the clipped counts.
TEST(DrawComparisonChart, ARateAboveAFittedAxisRunsAlongTheTopEdge) {
  TComparisonChart chart = ShortChainsCostMore();
  chart.runs.resize(1);
  chart.rateFit = TRateFit{8, "clipped"};
  const TChartPicture picture = DrawComparisonChart(chart, 600, 400);
  const QRect plot = picture.layout.plots.at(0);
  // Over counts 2 to 4 of 1 to 4096, where every rate lies above the top.
  const int x = plot.left() + plot.width() / 8;
  bool colored = false;
  for (int y = plot.top(); y <= plot.top() + 2; ++y) {
    colored = colored || picture.image.pixel(x, y) == RunColors[0];
  }
  EXPECT_TRUE(colored);
}

}  // namespace
}  // namespace trellion
