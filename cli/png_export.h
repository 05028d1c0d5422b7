#pragma once

#include <QByteArray>

#include "view/graph.h"

namespace trellion {

// The picture DrawGraph makes of the result store, encoded as PNG.
QByteArray GraphPng(const TViewSettings& view);

}  // namespace trellion
