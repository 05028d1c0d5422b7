#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/step_names.h"
#include "results/run_results.h"

class QJsonObject;

namespace trellion {

// Tolerance of a check, in percent of a structure's figure: its bounds and default.
constexpr double MinCheckTolerance = 0;
constexpr double MaxCheckTolerance = 100;
constexpr double DefaultCheckTolerance = 5;

enum class TCheckVerdict {
  Within,    // the measured onset lies within the tolerance of the figure
  Off,       // found, but further off
  NotFound,  // no step named after it in the measured range
  NoFigure,  // found, but nothing publishes its size: named after the processor's own report
};

// One step of a series named after a structure.
struct TCheckFinding {
  std::string series;  // "SUB reg,reg (2 bytes)", "16-byte jumps"
  double onset = 0;    // in the figure's unit
};

// A structure of the front end against what the runs measured of it.
struct TCheckRow {
  TStepName name;  // the structure, its figure and where the figure is from
  std::vector<TCheckFinding> findings;
  // The median onset of the findings (the upper middle one of an even count), in the figure's
  // unit.
  std::optional<double> onset;
  std::optional<double> deviation;  // of that onset from the figure, in percent
  TCheckVerdict verdict = TCheckVerdict::NotFound;
};

struct TCheck {
  std::string microarchitecture;  // empty where the processor is not a known one
  double tolerancePercent = DefaultCheckTolerance;
  std::vector<TCheckRow> rows;

  bool AnyOff() const;
};

// Holds the steps of `runs`, as analyses[r] finds those of runs[r], to the structures of the known
// front end of the processor they were made on: a row for each structure it publishes, in the order
// PublishedFigures lists them, then one for each other structure a step is named after (a reported
// cache), smallest first. Where the runs name nothing and the processor is unknown, the check has
// no rows.
TCheck CheckFrontEnd(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses,
                     double tolerancePercent);

// The check as a table, a row per structure: the figure, the measured onset, the deviation and the
// verdict, with where each published figure is from below.
std::string CheckTable(const TCheck& check);

// The check as a report's member.
QJsonObject CheckJson(const TCheck& check);

// "within 5 %", "off", "not found in the measured range", "no published figure".
std::string VerdictText(TCheckVerdict verdict, double tolerancePercent);

}  // namespace trellion
