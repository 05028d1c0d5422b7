#pragma once

#include <QByteArray>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "reports/compare.h"

namespace trellion {

struct TComparison {
  std::string table;
  QByteArray png;  // empty unless a picture was asked for
};

// Labels the runs, settles the unit, and makes the table and, with a picture file, the picture.
// Throws TCompareError when some run cannot give the unit asked for.
TComparison CompareRuns(const TCompareOptions& options, std::vector<TComparedRun> runs);

}  // namespace trellion
