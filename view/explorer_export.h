#pragma once

#include <span>
#include <string>

#include "view/explorer_chart.h"

namespace trellion {

// The values the chart shows, as CSV: a line for each point of each drawn curve within the sizes
// its plot shows, as `run, series, size, size_unit, value, value_unit, spread, passes_disagree`:
// the run's label, the series' name, the size as its kind counts it, the value as drawn (a rate
// in the view's unit, or a ratio to the baseline), how far its best two passes lay apart (a
// fraction) and 1 where that is beyond the run's noise (BeyondRunNoise). `picture` must be
// DrawExplorer's of the same runs and view. Text fields are quoted where they need it.
std::string ShownDataCsv(std::span<const TExplorerRun> runs, const TExplorerView& view,
                         const TExplorerPicture& picture);

}  // namespace trellion
