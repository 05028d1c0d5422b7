#pragma once

#include <QImage>
#include <QRect>
#include <string>
#include <vector>

namespace trellion {

// One figure of a group: where each run's value lies from the group's median.
struct TFleetStrip {
  std::string label;            // "sub/level1", "4-byte jumps"
  std::string medianText;       // "7.12 bytes/cycle"
  std::vector<double> offsets;  // (value - median) / median per run, in any order
  std::vector<bool> flagged;    // per offset: the run is flagged on this figure, drawn red
  // The box: the 10th and 90th percentiles of the values, as offsets likewise.
  double boxLow = 0;
  double boxHigh = 0;
  // The run's kind and range the figure is of, "sweep_1MiB", drawn once above the labels of the
  // strips of one scope, which come together: strips of a 64 KB measure and a 1 MiB sweep may
  // share a label, never a scope.
  std::string scope;
};

// The main figures of one group of runs.
struct TFleetChartGroup {
  std::string title;  // the processor, its kind of core and how many runs
  std::vector<TFleetStrip> strips;
};

struct TFleetChart {
  std::vector<TFleetChartGroup> groups;
  double outlierFraction = 0.1;  // the limit past which a run is flagged: 0.1 for 10 %
};

// The least height of a group's panel: below it, the groups that do not fit are named in a line
// at the foot instead.
constexpr int MinFleetPanelPixels = 125;

// Where DrawFleetChart put each group's plot, in pixels.
struct TFleetChartPicture {
  QImage image;
  std::vector<QRect> plots;  // one per group drawn, in order
  int groupsLeftOut = 0;     // that did not fit
};

// Draws one panel per group, stacked, each a strip plot: a column per figure with a dot per run
// at its distance from the group's median (flagged runs in red), a box from the 10th to the 90th
// percentile of the distances, the median as the panel's middle line and the limit as dashed
// lines, on one percentage axis per panel that reaches past the furthest run; under the columns
// each scope once, across its columns, with a line between scopes, and under each column its
// label and median text. Panels are at
// least MinFleetPanelPixels high; the groups beyond are counted in a line at the foot, with the
// height that would show them. A label wider than its column is shortened in its middle. Text is
// drawn in ChartFontFamily, so a QGuiApplication must exist. Throws std::invalid_argument for a
// side below 1, an offset or box edge that is not finite, or flags that are not one per offset,
// and std::runtime_error without a
// QGuiApplication or when the image cannot be allocated.
TFleetChartPicture DrawFleetChart(const TFleetChart& chart, int width, int height);

}  // namespace trellion
