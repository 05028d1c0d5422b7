#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/run_results.h"
#include "results/text.h"

namespace trellion {

// The reported cache nearest to a body size, as "L1i 32 KiB"; empty where none is near.
std::string NearestCacheText(const TRunResults& results, int bodyBytes);

}  // namespace trellion
