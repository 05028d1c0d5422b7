#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front_ends/processor_identity.h"

namespace trellion {

// A published figure and where it was published: a document's title and author, and where in it.
template <typename T>
struct TFigure {
  T value{};
  std::string source;
};

enum class TOpCacheUnit { Ops, Instructions };

struct TOpCache {
  TFigure<int> entries;
  TOpCacheUnit unit = TOpCacheUnit::Ops;  // as published: some vendors count ops, some instructions
};

struct TBtbLevel {
  std::string name;  // "L0 BTB", "L1 BTB", "L2 BTB", or "BTB" where one level is published
  TFigure<int> entries;
};

// Models `first` to `last` of a family; of one core type only, where a hybrid processor's one model
// covers two kinds of core.
struct TModelRange {
  int first = 0;
  int last = 0;
  std::optional<int> coreType;
};

// What is published of one microarchitecture's front end. A figure no public source gives is
// left out rather than guessed.
struct TKnownFrontEnd {
  std::string name;  // "Zen 5"
  std::string vendor;
  int family = 0;
  std::vector<TModelRange> models;
  std::string modelsSource;
  std::optional<TOpCache> opCache;
  // Where a taken jump ends an op-cache entry: its entries, the most jumps a chain keeps in it.
  std::optional<TFigure<int>> opCacheEntries;
  std::optional<TFigure<std::uint64_t>> l1iBytes;
  std::vector<TBtbLevel> btb;  // smallest level first
  // Entries for 4 KiB pages; the L2 iTLB may be a TLB shared with data.
  std::optional<TFigure<int>> l1ItlbEntries;
  std::optional<TFigure<int>> l2ItlbEntries;
  std::optional<TFigure<double>> takenJumpsPerCycle;
};

// Every known front end, one row per microarchitecture.
const std::vector<TKnownFrontEnd>& KnownFrontEnds();

// The row of `identity`'s vendor, family and model (and core type, where its model needs one);
// null where none has them.
const TKnownFrontEnd* KnownFrontEndOf(const TProcessorIdentity& identity);

// The name of KnownFrontEndOf(identity), or empty.
std::string MicroarchitectureOf(const TProcessorIdentity& identity);

// "ops" or "instructions".
std::string OpCacheUnitName(TOpCacheUnit unit);

}  // namespace trellion
