#include "reports/report_text.h"

#include "analysis/analysis.h"

namespace trellion {

std::string NearestCacheText(const TRunResults& results, int bodyBytes) {
  const TCacheLevel* cache = NearestCache(results, bodyBytes);
  return cache ? CacheName(*cache) + " " + SizeText(cache->bytes) : "";
}

}  // namespace trellion
