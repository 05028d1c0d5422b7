#include "view/despike.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trellion {
namespace {

// Places `values` at `start`; every other sample repeats its left neighbour (the first repeats
// the value after the run), so the padding itself is never a spike.
TTickSeries SeriesWith(std::size_t start, const std::vector<std::uint32_t>& values) {
  TTickSeries S(SampleCount);
  std::fill(S.begin(), S.end(), values.front());
  for (std::size_t i = 0; i < values.size(); ++i) S[start + i] = values[i];
  for (std::size_t i = start + values.size(); i < S.size(); ++i) S[i] = S[i - 1];
  return S;
}

testing::AssertionResult SameSeries(const TTickSeries& expected, const TTickSeries& actual) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      return testing::AssertionFailure() << "first difference at S[" << i << "]: expected "
                                         << expected[i] << ", got " << actual[i];
    }
  }
  return testing::AssertionSuccess();
}

struct TDeSpikeCase {
  std::string name;
  std::size_t start;  // index of the first listed value
  std::vector<std::uint32_t> input;
  std::vector<std::uint32_t> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TDeSpikeCase& c, std::ostream* out) {
  *out << c.name;
}

class DeSpikeTable : public testing::TestWithParam<TDeSpikeCase> {};

TEST_P(DeSpikeTable, FiltersLeftToRightInPlace) {
  const TDeSpikeCase& c = GetParam();
  TTickSeries S = SeriesWith(c.start, c.input);
  DeSpike(S);
  EXPECT_TRUE(SameSeries(SeriesWith(c.start, c.expected), S));
}

constexpr std::uint32_t Top = 0xFFFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Cases, DeSpikeTable,
    testing::Values(
        TDeSpikeCase{"SpikeBecomesMeanOfNeighbours", 0, {10, 50, 20, 30}, {10, 15, 20, 30}},
        TDeSpikeCase{"LeftNeighbourIsAlreadyFiltered", 0, {10, 40, 30, 20}, {10, 20, 20, 20}},
        TDeSpikeCase{"MeanRoundsDown", 0, {10, 50, 21, 30}, {10, 15, 21, 30}},
        TDeSpikeCase{"EqualSuccessorKeepsSample", 0, {10, 50, 50, 60}, {10, 50, 50, 60}},
        TDeSpikeCase{"FirstSampleNeverChanges", 0, {90, 20, 30}, {90, 20, 30}},
        TDeSpikeCase{"SpikeAtLastSampleStays", 510, {20, 20, 900}, {20, 20, 900}},
        TDeSpikeCase{"Sample511IsTestedAgainst512", 510, {20, 900, 10}, {20, 15, 10}},
        TDeSpikeCase{"NeighboursMoreThan2To31Apart",
                     7,
                     {1, 0xF0000000, 0xE0000000, Top},
                     {1, 0x70000000, 0xE0000000, Top}},
        // A 32-bit sum of these neighbours would wrap and give a mean near 2^31.
        TDeSpikeCase{"NeighboursNear2To32DoNotWrap",
                     100,
                     {0xFFFFFFF0, Top, 0xFFFFFFF0, Top},
                     {0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFF0, Top}},
        TDeSpikeCase{"OddSumNear2To32RoundsDown",
                     100,
                     {Top, Top, Top - 1, Top},
                     {Top, Top - 1, Top - 1, Top}}),
    [](const testing::TestParamInfo<TDeSpikeCase>& info) { return info.param.name; });

TEST(DeSpike, NonDecreasingSeriesPassesUnchanged) {
  TTickSeries S(SampleCount);
  for (std::size_t i = 0; i < S.size(); ++i) S[i] = 1000 + static_cast<std::uint32_t>(i / 3) * 7;
  S[200] = S[201] = S[202] = S[203];  // runs of equal samples
  const TTickSeries before = S;
  DeSpike(S);
  EXPECT_TRUE(SameSeries(before, S));
}

}  // namespace
}  // namespace trellion
