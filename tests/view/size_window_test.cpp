#include "view/size_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace trellion {
namespace {

// A sweep from 1 KiB to 64 MiB.
constexpr TSizeWindow Whole{10, 26};

void ExpectWindow(const TSizeWindow& actual, const TSizeWindow& expected, const char* name) {
  EXPECT_NEAR(actual.log2Lowest, expected.log2Lowest, 1e-12) << name;
  EXPECT_NEAR(actual.log2Highest, expected.log2Highest, 1e-12) << name;
}

TEST(ZoomAround, KeepsTheCentreWhereItIsWithinTheLimits) {
  const struct {
    const char* name;
    TSizeWindow shown;
    double centre, factor;
    TSizeWindow expected;
  } cases[] = {
      {"halved about the middle", {10, 26}, 18, 0.5, {14, 22}},
      {"halved about a quarter", {10, 26}, 14, 0.5, {12, 20}},
      {"doubled about the middle", {16, 20}, 18, 2, {14, 22}},
      {"out past the whole gives the whole", {14, 22}, 18, 4, {10, 26}},
      {"in past the narrowest stops there", {17, 19}, 18, 0.01, {17.875, 18.125}},
      {"at the left edge, the window stays inside", {10, 14}, 10, 2, {10, 18}},
      {"pushed in at the right edge", {22, 26}, 25.5, 1.5, {20, 26}},
      {"a centre outside the window is taken at its edge", {14, 18}, 30, 0.5, {16, 18}},
  };
  for (const auto& c : cases)
    ExpectWindow(ZoomAround(c.shown, Whole, c.centre, c.factor), c.expected, c.name);
}

TEST(ZoomAround, RefusesAFactorThatIsNotPositiveAndFinite) {
  for (double factor : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(ZoomAround({12, 14}, Whole, 13, factor), std::invalid_argument) << factor;
  }
}

TEST(ZoomAround, AWholeNarrowerThanTheNarrowestWindowIsShownWhole) {
  ExpectWindow(ZoomAround({12, 12.1}, {12, 12.1}, 12.05, 0.5), {12, 12.1}, "narrow whole");
}

TEST(Pan, MovesByOctavesAndStopsAtTheEdges) {
  const struct {
    const char* name;
    TSizeWindow shown;
    double octaves;
    TSizeWindow expected;
  } cases[] = {
      {"right", {12, 16}, 3, {15, 19}},
      {"left", {12, 16}, -1.5, {10.5, 14.5}},
      {"stops at the left edge", {12, 16}, -5, {10, 14}},
      {"stops at the right edge", {20, 24}, 10, {22, 26}},
      {"a window wider than the whole is the whole", {0, 40}, 2, {10, 26}},
      {"nothing moves without octaves", {12, 16}, 0, {12, 16}},
  };
  for (const auto& c : cases) ExpectWindow(Pan(c.shown, Whole, c.octaves), c.expected, c.name);
}

TEST(WindowAround, IsAnOctaveEitherSideInsideTheWhole) {
  ExpectWindow(WindowAround(Whole, 15), {14, 16}, "inside");
  ExpectWindow(WindowAround(Whole, 10.5), {10, 12}, "near the smallest");
  ExpectWindow(WindowAround(Whole, 26), {24, 26}, "at the largest");
  ExpectWindow(WindowAround({12, 13}, 12.5), {12, 13}, "a whole under two octaves");
}

TEST(KeptInside, OrdersWidensAndMovesAWindowIn) {
  ExpectWindow(KeptInside({16, 14}, Whole), {14, 16}, "reversed");
  ExpectWindow(KeptInside({15, 15}, Whole), {14.875, 15.125}, "a point");
  ExpectWindow(KeptInside({8, 12}, Whole), {10, 14}, "sticking out left");
}

TEST(SizeColumn, PutsTheEndsOfTheWindowOnThePlotsEdgesAndInvertsExactly) {
  const QRect plot(100, 50, 801, 300);  // columns 100 to 900
  const TSizeWindow window{10, 26};
  EXPECT_DOUBLE_EQ(SizeColumn(window, plot, 10), 100);
  EXPECT_DOUBLE_EQ(SizeColumn(window, plot, 26), 900);
  EXPECT_DOUBLE_EQ(SizeColumn(window, plot, 18), 500);
  for (int column : {100, 137, 500, 899, 900}) {
    EXPECT_NEAR(SizeColumn(window, plot, Log2SizeAtColumn(window, plot, column)), column, 1e-9);
  }
}

}  // namespace
}  // namespace trellion
