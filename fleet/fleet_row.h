#pragma once

#include <compare>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "results/run_kind.h"
#include "results/run_results.h"

namespace trellion {

// What a figure states of its series.
enum class TFigureRole {
  Rate,   // a jump chain's cost per jump from its steady count on
  Level,  // a pattern's rate on one level, in bytes of code per unit
  Step,   // where a step starts, in its unit
};

// What a figure is of: runs are compared only on figures of one key, so a figure's key holds the
// run's kind and range, and a step's is the structure it is named after, or the power of two
// nearest its onset, never its number.
struct TFigureKey {
  std::string scope;   // the run's kind and range: "linear_128KB", "sweep_2MiB", "jumps_4096"
  std::string series;  // "nop", "4-byte jumps", "page chain"
  TFigureRole role = TFigureRole::Rate;
  // A level: "level1", or "past_" and the part of the step it follows ("past_l1i"). A step: the
  // structure ("op_cache", "l2_itlb") or the band ("near_4KiB", "near_1024"). A rate: empty.
  std::string part;
  std::string unit;  // "bytes/cycle", "bytes/tick", "bytes", "instructions", "cycles/jump", ...

  auto operator<=>(const TFigureKey&) const = default;
};

// The figure's name in outputs: sweep_2MiB/nop/level1/bytes_per_cycle,
// sweep_2MiB/sub/op_cache/onset_instructions, jumps_4096/4-byte jumps/cycles_per_jump.
std::string FigureName(const TFigureKey& key);
// The figure's name without its scope and quantity, as a picture labels it: "nop/level1".
std::string FigureLabel(const TFigureKey& key);
// A main figure: a pattern's first level or a chain's cost, which outliers are judged on by
// default and the picture shows.
bool IsMainFigure(const TFigureKey& key);

// Each figure key once, numbered in the order they come, so that runs hold numbers, not names.
class TFigureTable {
 public:
  int IdOf(const TFigureKey& key);
  const TFigureKey& Key(int id) const { return keys_[static_cast<std::size_t>(id)]; }
  int Size() const { return static_cast<int>(keys_.size()); }

 private:
  std::vector<TFigureKey> keys_;
  std::map<TFigureKey, int> ids_;
};

// One figure of a run: its key in the fleet's table and its value in the key's unit.
struct TRunFigure {
  int figure = 0;
  double value = 0;
};

using TTextPairs = std::vector<std::pair<std::string, std::string>>;

// What the fleet keeps of one run: its labels and its figures.
struct TFleetRow {
  std::string file;  // the report it came from, as messages name it
  std::string host;
  std::string processor;    // the brand string
  std::string processorId;  // as "AuthenticAMD family 0x1A model 0x02 stepping 1"; or empty
  std::string coreKind;     // as CoreKindName says it; empty where the machine has one kind
  std::string kernels;      // the kernel forms' names, as in "x86-64" or "ia32+x86-64"
  std::string runKind;      // the kind's word
  std::string scope;        // as TFigureKey::scope
  std::string date;         // the run's ISO 8601 date and time
  std::string steadiness;   // "settled", "not settled", or "unknown" where no passes were kept
  // Where the report records its provenance: run_id, kernel_release, microcode, smt ("on" or
  // "off"), governor and command_line, each where known; the scheduler's ids; the user's labels.
  TTextPairs provenance;
  TTextPairs scheduler;
  TTextPairs labels;
  std::vector<TRunFigure> figures;
};

// The row's value for a grouping key: a label of the row's own (host, processor, processor_id,
// core_kind, kernels, run_kind, scope), of its provenance or scheduler, or a user's label; empty
// where the row has none.
std::string RowLabel(const TFleetRow& row, const std::string& key);
// The row's run id; empty for a report from before runs had one.
std::string RunIdOf(const TFleetRow& row);

// The row of `results`, read from `file`, its figures' keys added to `table`; a run without a
// context has empty labels.
TFleetRow FleetRowOf(const TRunResults& results, const std::string& file, TFigureTable& table);

}  // namespace trellion
