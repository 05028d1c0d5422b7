#include "view/despike.h"

namespace trellion {

void DeSpike(TTickSeries& S) {
  for (std::size_t j = 1; j + 1 < S.size(); ++j) {
    if (S[j + 1] < S[j]) {
      // The sum is taken in 64 bits: a reading that went backwards gives counts near 2^32, and a
      // wrapped 32-bit sum would turn their mean into a small, plainly wrong value.
      S[j] = static_cast<std::uint32_t>((std::uint64_t{S[j - 1]} + S[j + 1]) / 2);
    }
  }
}

}  // namespace trellion
