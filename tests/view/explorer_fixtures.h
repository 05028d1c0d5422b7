#pragma once

#include <QString>
#include <cmath>
#include <string>
#include <vector>

#include "results/input_file.h"
#include "view/explorer_chart.h"
#include "view/run_chart.h"

namespace trellion {

// A run as the explorer keeps it: with its analysis, which its step marks are drawn from.
inline TExplorerRun Kept(std::string label, const TRunResults& results) {
  return {std::move(label), results, std::make_shared<const TRunAnalysis>(AnalyseRun(results))};
}

inline TRunResults RecordedRun(const char* name) {
  return ReadResultsFile(QString(TRELLION_TEST_DATA) + "/" + name);
}

// The recorded runs, read once.
inline const TRunResults& SweepRun() {
  static const TRunResults run = RecordedRun("x86-64-sweep-64m.csv");
  return run;
}
inline const TRunResults& LinearRun() {
  static const TRunResults run = RecordedRun("x86-64-kernels-32k.csv");
  return run;
}
inline const TRunResults& LargerLinearRun() {
  static const TRunResults run = RecordedRun("x86-64-kernels-256k.csv");
  return run;
}
inline const TRunResults& JumpRun() {
  static const TRunResults run = RecordedRun("x86-64-jumps.csv");
  return run;
}

// `results` with every count scaled by `factor`, so that every rate is 1/factor of its own; with
// `secondPass`, a second pass `secondPass` slower than the best, for spreads of that fraction.
inline TRunResults Slowed(TRunResults results, double factor, double secondPass = 0) {
  for (int k = 0; k < PatternCount; ++k) {
    for (std::uint32_t& ticks : results.rows[k]) {
      ticks = static_cast<std::uint32_t>(std::llround(ticks * factor));
    }
    results.passes[k].clear();
    if (secondPass > 0 && results.measured[k]) {
      TTickSeries slower = results.rows[k];
      for (std::uint32_t& ticks : slower) {
        ticks = static_cast<std::uint32_t>(std::llround(ticks * (1 + secondPass)));
      }
      results.passes[k] = {results.rows[k], slower};
    }
  }
  return results;
}

// The sweep with a second pass `secondPass` slower than the best, but at series 0's point
// `point` ten times slower: one sample whose passes disagree far beyond the run's noise.
inline TRunResults OneSampleApart(double secondPass, std::size_t point) {
  TRunResults noisy = Slowed(SweepRun(), 1, secondPass);
  const std::size_t odd = SeriesPoints(noisy, 0, TRateUnit::Tick).samples.at(point);
  noisy.passes[0][1][odd] = noisy.passes[0][0][odd] * 10;
  return noisy;
}

}  // namespace trellion
