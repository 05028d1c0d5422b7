#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "results/run_kind.h"
#include "view/explorer_chart.h"

namespace trellion {

// One series' value at the read-out's size, as drawn.
struct TReadoutValue {
  bool sampled = true;  // false past the run's sizes
  double drawn = 0;     // in the view's unit, or a ratio to the baseline
  bool noisy = false;   // as TReadoutRow::noisy
};

// One visible curve's values at the read-out's size; or, where several runs share a panel with
// several series, one run's: its series' values as drawn, in `values`, and no other figures.
struct TReadoutRow {
  // The run's where there are several, else the series': "run A", "ADD load disp32 (6 bytes)".
  std::string label;
  QRgb color = 0;
  double perTick = 0;  // the rate as its kind states it per tick (instructions, or ticks per jump)
  std::optional<double> perCycle;           // where the run has a core-clock estimate
  std::optional<double> codeBytesPerCycle;  // instruction patterns with a core-clock estimate
  double spread = 0;  // how far the sample's best two passes lay apart, as a fraction; 0 without
  std::optional<double> ratio;  // to the baseline at this size, with a baseline
  // With a baseline: "same within noise" or "differs", by RatesDiffer; else empty.
  std::string verdict;
  bool sampled = true;  // false past the run's sizes: it has no sample here, and no values
  bool noisy = false;   // the spread lies beyond the run's own noise (BeyondRunNoise)
  std::vector<TReadoutValue> values;  // a run's series, in the legend's order
};

// Another panel's curves at the read-out's size, folded into one line: the least and the most of
// their values as drawn, over the curves that have a sample there.
struct TReadoutFold {
  std::string label;  // the panel's title
  double least = 0;
  double most = 0;
  int curves = 0;
};

struct TReadout {
  std::size_t plot = 0;
  double size = 0;       // the sample's size, as the runs' kind tells sizes apart
  std::string sizeText;  // "12.3 KiB", "1,024 jumps"
  TRateForm rateForm = TRateForm::PerTick;
  std::string foldedUnit;  // what drawn values count: "instructions per tick", "ratio to …"
  std::vector<TReadoutRow> rows;     // the pointed plot's curves
  std::vector<TReadoutFold> folded;  // the other plots whose sizes count the same
};

// The sample nearest the pointer on the size axis among the curves of the plot under it; a row
// for each curve of that plot at its nearest sample to that size, or without values past its
// sizes, and a folded line for each other plot whose sizes count the same (a jump run's page
// chain counts pages, its other chains jumps); none off the plots or in a plot without curves.
// Rows name their run where there are several, else their series; where several runs share a
// plot of several series, a row per run holds its series' values in the legend's order.
// `picture` must be DrawExplorer's of the same runs and view.
std::optional<TReadout> ReadoutAt(std::span<const TExplorerRun> runs, const TExplorerView& view,
                                  const TExplorerPicture& picture, QPoint pointer);

// The read-out as lines of plain text, as its box shows it: the size, the rows, the folded plots.
std::vector<std::string> ReadoutLines(const TReadout& readout);

// Draws onto `image`, a copy of picture.image: a vertical line at the read-out's size in its plot
// and a box of its size and rows, inside the image beside the pointer.
void DrawReadout(QImage& image, const TExplorerPicture& picture, const TReadout& readout,
                 QPoint pointer);

// What the values a view draws count, in words: "instructions per tick", "cycles per jump",
// "ratio to the baseline".
std::string DrawnValueUnit(const TSeriesForm& form, const TExplorerView& view);

// "512 bytes", "12.3 KiB", "1.5 MiB"; or a count of `countNoun` (a plural), as "1,024 jumps" or
// "1 jump".
std::string ReadoutSizeText(double size, const char* countNoun);

}  // namespace trellion
