#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "machine/each_kind.h"
#include "results/run_context.h"

namespace trellion {

// Where the files of the runs go: each to `path` itself where there is one run, else to `path`
// with its run's kind before the extension ("graph.png" becomes "graph-kind1-IntelAtom.png"), or
// its place among the runs where it has no kind ("graph-run2.png").
std::vector<QString> PerRunPaths(const QString& path,
                                 const std::vector<std::optional<TCoreKind>>& kinds);

}  // namespace trellion
