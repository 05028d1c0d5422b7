#include "measure/time_left.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace trellion {
namespace {

struct TTimedPass {
  TPassReport report;
  double elapsed;                // s since the run started
  std::optional<double> expect;  // s left, worked out by hand
  std::optional<double> took{};  // s the pass took, where measured
};

void ExpectEstimates(const char* name, const TPassRule& rule, int patterns,
                     const std::vector<TTimedPass>& passes) {
  TTimeLeft timeLeft(rule, patterns);
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const std::optional<double> left =
        timeLeft.AfterPass(passes[i].report, passes[i].elapsed, passes[i].took);
    ASSERT_EQ(left.has_value(), passes[i].expect.has_value()) << name << " pass " << i + 1;
    if (left) {
      EXPECT_NEAR(*left, *passes[i].expect, 1e-9) << name << " pass " << i + 1;
    }
  }
}

TEST(TimeLeft, FixedPassesLeftAtTheRateSoFar) {
  // Three patterns of two passes, one second each.
  ExpectEstimates("fixed", TPassRule(2), 3,
                  {{{0, 1, 2, false, false, false}, 1, 5.0},
                   {{0, 2, 2, true, false, false}, 2, 4.0},
                   {{1, 1, 2, false, false, false}, 3, 3.0},
                   {{1, 2, 2, true, false, false}, 4, 2.0},
                   {{2, 1, 2, false, false, false}, 5, 1.0},
                   {{2, 2, 2, true, false, false}, 6, std::nullopt}});
}

TEST(TimeLeft, SettlingPatternsAreExpectedToTakeThePassesTheFinishedOnesTook) {
  // Until a pattern settles, each is expected to take SettledPasses, and one going on beyond that
  // at least one more; then the finished patterns' mean sets the count.
  ExpectEstimates("settling", TPassRule::Settling(16, 0), 2,
                  {{{0, 1, 16, false, true, false}, 1, 3.0},
                   {{0, 2, 16, false, true, false}, 2, 3.0},
                   {{0, 3, 16, false, true, false}, 3, 3.0},
                   {{0, 4, 16, true, true, false}, 4, 4.0},
                   {{1, 1, 16, false, true, false}, 5, 3.0},
                   {{1, 2, 16, true, true, false}, 6, std::nullopt}});
}

TEST(TimeLeft, RoundRobinSeriesLeftAtTheTimeTheirOwnPassesTook) {
  // A pattern of 1 s passes and one of 3 s passes in turn; every pass counts until the last,
  // however the passes of the two come in.
  ExpectEstimates("round robin", TPassRule::Settling(16, 0), 2,
                  {{{0, 1, 16, false, true, false}, 1, 1.0 + 2 * 1.0},
                   {{1, 1, 16, false, true, false}, 4, 1.0 + 3.0},
                   {{0, 2, 16, false, true, false}, 5, 1.0 + 3.0},
                   {{1, 2, 16, false, true, false}, 8, 1.0 + 3.0},
                   {{0, 3, 16, true, true, false}, 9, 3.0},
                   {{1, 3, 16, true, true, false}, 12, std::nullopt}});
}

TEST(TimeLeft, MeasuredPassesStretchByTheTimeBetweenThemAndRoundsArePaced) {
  // Passes of 0.5 s measured, a second apart: the time left is twice what the passes take; and
  // rounds of a settling run over 30 s start at least 3 s apart.
  ExpectEstimates("between", TPassRule(3), 1,
                  {{{0, 1, 3, false, false, false}, 0.5, 2 * 0.5, 0.5},
                   {{0, 2, 3, false, false, false}, 1.5, 1 * 0.5 * 1.5, 0.5},
                   {{0, 3, 3, true, false, false}, 2.5, std::nullopt, 0.5}});
  TPassRule paced = TPassRule::Settling(16, 30);
  ExpectEstimates("paced", paced, 1,
                  {{{0, 1, 16, false, true, false}, 29.5, 3.0, 0.5},
                   {{0, 2, 16, false, true, false}, 32.5, 3.0, 0.5}});
}

TEST(TimeLeft, SettlingOverASpanTakesAtLeastWhatIsLeftOfIt) {
  ExpectEstimates("span", TPassRule::Settling(16, 3), 1,
                  {{{0, 1, 16, false, true, false}, 0.5, 2.5},
                   // Past the span, a pattern still going has a pass left, at the time its
                   // passes took on average.
                   {{0, 2, 16, false, true, false}, 3.5, 3.5 / 2},
                   {{0, 3, 16, false, true, false}, 4.0, 4.0 / 3}});
}

TEST(TimeLeft, ARunOfSomeSeriesCountsThoseWhateverTheirNumbers) {
  // ADD and NOP alone, two passes of a second each.
  ExpectEstimates("some series", TPassRule(2), 2,
                  {{{5, 1, 2, false, false, false}, 1, 1.0 + 2.0},
                   {{5, 2, 2, true, false, false}, 2, 2.0},
                   {{0, 1, 2, false, false, false}, 3, 1.0},
                   {{0, 2, 2, true, false, false}, 4, std::nullopt}});
}

TEST(TimeLeft, ARefinementIsEstimatedAfreshOverTheSeriesItRefines) {
  // One pattern of two 1 s passes, then a refinement of two series, two 0.25 s passes each.
  ExpectEstimates("refining", TPassRule(2), 1,
                  {{{0, 1, 2, false, false, false, 1}, 1, 1.0},
                   {{0, 2, 2, true, false, false, 1}, 2, std::nullopt},
                   {{0, 1, 2, false, false, true, 2}, 2.25, 0.25 + 2 * 0.25},
                   {{0, 2, 2, true, false, true, 2}, 2.5, 2 * 0.25},
                   {{3, 1, 2, false, false, true, 2}, 2.75, 0.25},
                   {{3, 2, 2, true, false, true, 2}, 3, std::nullopt}});
  // A settling refinement spans its settling time from its own first pass, not the run's.
  ExpectEstimates("refining over a span", TPassRule::Settling(16, 3), 1,
                  {{{0, 1, 16, true, true, false, 1}, 1, std::nullopt},
                   {{0, 1, 4, false, true, true, 1}, 10, 3 - 0.5, 0.5}});
  // A refinement that does not say how many series it refines has no estimate.
  ExpectEstimates("refining, series unknown", TPassRule(2), 1,
                  {{{0, 2, 2, true, false, false, 1}, 1, std::nullopt},
                   {{0, 1, 2, false, false, true}, 2, std::nullopt}});
}

TEST(TimeLeft, EachRunOfSeveralIsEstimatedAfresh) {
  // Two runs of two patterns, a pass each: 1 s passes, then 2 s ones.
  ExpectEstimates("two runs", TPassRule(1), 2,
                  {{{0, 1, 1, true, false, false, 2}, 1, 1.0},
                   {{1, 1, 1, true, false, false, 2}, 2, std::nullopt},
                   {{1, 1, 1, true, false, false, 2}, 4, 2.0},
                   {{0, 1, 1, true, false, false, 2}, 6, std::nullopt}});
}

TEST(TimeLeft, WordedInTheLargestUnitsThatReadWell) {
  const struct {
    double seconds;
    const char* text;
  } rows[] = {
      {0, "about 0 s left"},           {-3, "about 0 s left"},
      {59.4, "about 59 s left"},       {59.6, "about 1 min 00 s left"},
      {65, "about 1 min 05 s left"},   {3599, "about 59 min 59 s left"},
      {3600, "about 1 h 00 min left"}, {7380, "about 2 h 03 min left"},
  };
  for (const auto& row : rows) EXPECT_EQ(TimeLeftText(row.seconds), row.text) << row.seconds;
}

}  // namespace
}  // namespace trellion
