#pragma once

#include <QIcon>

namespace trellion {

// The window icon: a small graph with stepped curves, the same picture as the installed
// trellion.svg, painted here because Qt reads SVG only through an optional plugin.
QIcon TrellionIcon();

}  // namespace trellion
