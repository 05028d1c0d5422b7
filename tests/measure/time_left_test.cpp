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
};

void ExpectEstimates(const char* name, const TPassRule& rule, int patterns,
                     const std::vector<TTimedPass>& passes) {
  TTimeLeft timeLeft(rule, patterns);
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const std::optional<double> left = timeLeft.AfterPass(passes[i].report, passes[i].elapsed);
    ASSERT_EQ(left.has_value(), passes[i].expect.has_value()) << name << " pass " << i + 1;
    if (left) {
      EXPECT_DOUBLE_EQ(*left, *passes[i].expect) << name << " pass " << i + 1;
    }
  }
}

TEST(TimeLeft, FixedPassesLeftAtTheRateSoFar) {
  // Three patterns of two passes, one second each.
  ExpectEstimates("fixed", TPassRule(2), 3,
                  {{{0, 1, 2, false, false}, 1, 5.0},
                   {{0, 2, 2, true, false}, 2, 4.0},
                   {{1, 1, 2, false, false}, 3, 3.0},
                   {{1, 2, 2, true, false}, 4, 2.0},
                   {{2, 1, 2, false, false}, 5, 1.0},
                   {{2, 2, 2, true, false}, 6, std::nullopt}});
}

TEST(TimeLeft, SettlingPatternsAreExpectedToTakeThePassesTheFinishedOnesTook) {
  // Until a pattern settles, each is expected to take SettledPasses; the passes a pattern goes
  // on making beyond that count against it; then the finished patterns' mean sets the rate.
  ExpectEstimates("settling", TPassRule::Settling(16, 0), 2,
                  {{{0, 1, 16, false, true}, 1, 3.0},
                   {{0, 2, 16, false, true}, 2, 2.0},
                   {{0, 3, 16, false, true}, 3, 1.0},
                   {{0, 4, 16, true, true}, 4, 4.0},
                   {{1, 1, 16, false, true}, 5, 3.0},
                   {{1, 2, 16, true, true}, 6, std::nullopt}});
}

TEST(TimeLeft, SettlingOverASpanTakesAtLeastWhatIsLeftOfIt) {
  ExpectEstimates("span", TPassRule::Settling(16, 3), 1,
                  {{{0, 1, 16, false, true}, 0.5, 2.5},
                   {{0, 2, 16, false, true}, 2.5, 0.5},
                   // Past the span with the expected passes made: nothing left to say.
                   {{0, 3, 16, false, true}, 3.5, std::nullopt}});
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
