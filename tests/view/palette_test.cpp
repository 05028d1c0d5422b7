// The run colours stay apart for viewers with the common colour-vision deficiencies: under the
// simulation of Machado, Oliveira and Fernandes (2009, "A physiologically-based model for
// simulation of color vision deficiency", IEEE TVCG 15(6)) at severity 1.0 for protanopia,
// deuteranopia and tritanopia, the least CIEDE2000 difference of any two is at least that of the
// Okabe–Ito palette of eight worked out the same way.
#include <gtest/gtest.h>

#include <QRgb>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

#include "view/comparison_chart.h"

namespace trellion {
namespace {

using TMatrix = std::array<std::array<double, 3>, 3>;
using TLab = std::array<double, 3>;

struct TDeficiency {
  const char* name;
  TMatrix matrix;  // on linear RGB
};

// Machado et al. 2009, table of severity 1.0.
constexpr std::array<TDeficiency, 3> Deficiencies = {{
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868},
       {0.114503, 0.786281, 0.099216},
       {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968},
       {0.280085, 0.672501, 0.047413},
       {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779},
       {-0.078411, 0.930809, 0.147602},
       {0.004733, 0.691367, 0.303900}}}},
}};

// Okabe and Ito, "Color Universal Design" (2002): black, orange, sky blue, bluish green, yellow,
// blue, vermillion, reddish purple.
constexpr std::array<QRgb, 8> OkabeIto = {0xFF000000, 0xFFE69F00, 0xFF56B4E9, 0xFF009E73,
                                          0xFFF0E442, 0xFF0072B2, 0xFFD55E00, 0xFFCC79A7};

double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// CIELAB under D65 of a linear sRGB colour.
TLab LabOf(const std::array<double, 3>& rgb) {
  const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

TLab Simulated(QRgb color, const TMatrix& matrix) {
  const std::array<double, 3> rgb = {Linear(qRed(color)), Linear(qGreen(color)),
                                     Linear(qBlue(color))};
  std::array<double, 3> seen{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) seen[i] += matrix[i][j] * rgb[j];
    seen[i] = std::clamp(seen[i], 0.0, 1.0);
  }
  return LabOf(seen);
}

// CIEDE2000, as Sharma, Wu and Dalal (2005) give it.
double Ciede2000(const TLab& first, const TLab& second) {
  constexpr double Pi = std::numbers::pi;
  const auto radians = [](double degrees) { return degrees * Pi / 180; };
  const auto pow7 = [](double v) { return std::pow(v, 7); };
  const double c1 = std::hypot(first[1], first[2]), c2 = std::hypot(second[1], second[2]);
  const double cMean = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(pow7(cMean) / (pow7(cMean) + pow7(25))));
  const double a1 = (1 + g) * first[1], a2 = (1 + g) * second[1];
  const double c1p = std::hypot(a1, first[2]), c2p = std::hypot(a2, second[2]);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) * 180 / Pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(first[2], a1), h2 = hue(second[2], a2);
  const double dL = second[0] - first[0], dC = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2));
  const double lMean = (first[0] + second[0]) / 2, cpMean = (c1p + c2p) / 2;
  double hMean = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                   0.32 * std::cos(radians(3 * hMean + 6)) -
                   0.20 * std::cos(radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double rc = 2 * std::sqrt(pow7(cpMean) / (pow7(cpMean) + pow7(25)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean;
  const double sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(radians(2 * dTheta)) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dC / sc) * (dH / sh));
}

// The least difference of any two colours under any of the three deficiencies.
double LeastSimulatedDifference(std::span<const QRgb> colors) {
  double least = INFINITY;
  for (const TDeficiency& deficiency : Deficiencies) {
    for (std::size_t i = 0; i < colors.size(); ++i) {
      for (std::size_t j = i + 1; j < colors.size(); ++j) {
        least = std::min(least, Ciede2000(Simulated(colors[i], deficiency.matrix),
                                          Simulated(colors[j], deficiency.matrix)));
      }
    }
  }
  return least;
}

TEST(Ciede2000, MatchesThePublishedTestPairs) {
  // Pairs 1, 7, 17 and 25 of Sharma, Wu and Dalal's test data.
  const struct {
    TLab first, second;
    double difference;
  } cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(Ciede2000(c.first, c.second), c.difference, 1e-4);
    EXPECT_NEAR(Ciede2000(c.second, c.first), c.difference, 1e-4);
  }
}

TEST(Palette, TheRunColoursStayApartUnderEachDeficiencyAsWellAsOkabeIto) {
  const double ours = LeastSimulatedDifference(RunColors);
  const double reference = LeastSimulatedDifference(OkabeIto);
  EXPECT_GE(ours, reference) << "the run colours' least difference is " << ours << ", Okabe-Ito's "
                             << reference;
  // Without a deficiency too, and each from the white background under each.
  double plain = INFINITY, fromBackground = INFINITY;
  const TMatrix identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (std::size_t i = 0; i < RunColors.size(); ++i) {
    for (std::size_t j = i + 1; j < RunColors.size(); ++j) {
      plain = std::min(
          plain, Ciede2000(Simulated(RunColors[i], identity), Simulated(RunColors[j], identity)));
    }
    for (const TDeficiency& deficiency : Deficiencies) {
      fromBackground =
          std::min(fromBackground, Ciede2000(Simulated(RunColors[i], deficiency.matrix),
                                             Simulated(0xFFFFFFFF, deficiency.matrix)));
    }
  }
  EXPECT_GE(plain, reference);
  EXPECT_GE(fromBackground, 2 * reference);
}

}  // namespace
}  // namespace trellion
