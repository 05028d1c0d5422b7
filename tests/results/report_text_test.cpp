#include "reports/report_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace trellion {
namespace {

// Every digit is kept, so that a value no report should hold shows as what it is, not cut.
TEST(FormatFixed, KeepsEveryDigitOfAnyValue) {
  EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
  EXPECT_EQ(FormatFixed(-0.5, 1), "-0.5");
  const std::string huge = FormatFixed(1e308, 2);
  EXPECT_EQ(huge.size(), 312u);
  EXPECT_TRUE(huge.ends_with(".00")) << huge;
  EXPECT_EQ(std::stod(huge), 1e308);
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2), "inf");
}

}  // namespace
}  // namespace trellion
