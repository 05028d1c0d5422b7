#pragma once

#include <QByteArray>

#include "results/run_results.h"
#include "view/graph.h"

namespace trellion {

// The picture DrawGraph makes of `results`, encoded as PNG.
QByteArray GraphPng(const TViewSettings& view, const TSavedResults& results);

}  // namespace trellion
