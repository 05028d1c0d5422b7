#pragma once

#include <QByteArray>
#include <QImage>

#include "measure/result_store.h"
#include "view/graph.h"

namespace trellion {

// `image` encoded as PNG. Throws std::runtime_error.
QByteArray EncodePng(const QImage& image);

// The picture DrawGraph makes of `results`, encoded as PNG.
QByteArray GraphPng(const TViewSettings& view, const TResultStore& results);

}  // namespace trellion
