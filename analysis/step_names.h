#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front_ends/front_ends.h"
#include "front_ends/processor_identity.h"
#include "results/run_context.h"
#include "results/step.h"

namespace trellion {

struct TMeasuredStep {
  TStepFamily family = TStepFamily::Sweep;
  std::int64_t size = 0;
  // The instructions of a sweep's body: its bytes over the pattern's instruction length. Each of
  // the patterns' instructions is one op, so an op cache counts them either way.
  std::int64_t instructions = 0;
  // The page size of the code memory, which TLB reach is counted in.
  std::uint64_t codePageBytes = Page4KiB;
};

enum class TStepNameSource { Reported, Published };

// The structure a step is named after.
struct TStepName {
  std::string structure;  // "op cache", "L1i", "L2 iTLB", "L1 BTB"
  std::string size;       // "6 K instructions", "32 KiB", "2,048 pages × 4 KiB = 8 MiB"
  TStepNameSource source = TStepNameSource::Reported;
  std::string microarchitecture;  // whose figure it is, where published
  // Where a published TLB figure is used and the processor reports its own, different one.
  std::optional<int> reportedEntries;
  double figure = 0;  // the structure's size in `unit`: 32768 bytes, 6144 instructions, 64 pages
  TFigureUnit unit = TFigureUnit::Bytes;
  std::string document;  // where a published figure was published
};

// Every structure `frontEnd` publishes, each in the unit steps are held to it by: the op cache in
// instructions (and in entries, as jumps), the L1i in bytes, the BTB levels in jumps, the iTLBs as
// the reach of code in 4 KiB pages and as pages. `tlbs`, the processor's own, are set beside
// the published iTLBs where they differ.
std::vector<TStepName> PublishedFigures(const TKnownFrontEnd& frontEnd,
                                        const std::vector<TTlbLevel>& tlbs);

// Those of PublishedFigures that a step of `family` in code of 4 KiB pages is held to: what a
// chart marks on an axis of its sizes.
std::vector<TStepName> PublishedFiguresFor(TStepFamily family, const TKnownFrontEnd& frontEnd,
                                           const std::vector<TTlbLevel>& tlbs);

// The step's size in the unit of its structure's figure.
double MeasuredInUnit(const TMeasuredStep& step, TFigureUnit unit);

// Whether a structure of `structureSize` lies within a quarter of a step's size: the rule
// NearestCache in analysis/analysis.cpp names a reported cache by, so a step reads alike whichever
// structure it is named after. It takes a quarter of the step, not of the structure, so it
// reaches further above a structure (a step up to 4/3 of it) than below (down to 4/5): a step
// shows where the code has already outgrown the structure.
bool WithinAQuarter(double structureSize, double stepSize);
// Whether two steps lie within a quarter of the larger of them: as alike as two series' steps at
// one count or span, the same limit.
bool WithinAQuarterOfEachOther(double a, double b);

// The structure `step` is named after: the nearest within a quarter of it among, first, the
// reported caches (sweeps, by bytes); then the reported instruction and unified TLBs (sweeps by
// reach in the code's pages; the page chain by entries); then this microarchitecture's published
// structures (sweeps: op cache by instructions, L1i by bytes, L1 and L2 iTLB reach in 4 KiB
// pages; jump chains: op-cache entries and BTB entries; the page chain: L1 and L2 iTLB entries).
// Where two are as near, the one listed first. A reported structure that the microarchitecture
// also publishes, under the same name and within a quarter, is named by the published figure,
// which has a document behind it. `frontEnd` may be null.
std::optional<TStepName> StepNameOf(const TMeasuredStep& step,
                                    const std::vector<TCacheLevel>& caches,
                                    const std::vector<TTlbLevel>& tlbs,
                                    const TKnownFrontEnd* frontEnd);

// A step's onset beside the figure of the structure it is named after:
// "L1i 32 KiB on Zen 5 (published): onset 32.6 KiB, +1.9 %", "L2 1 MiB (reported): onset 939.0 KiB,
// -8.3 %", "op cache 1 K entries on Zen 5 (published): onset 1,046 jumps, +2.1 %". `measured` is
// the onset in the figure's unit.
std::string StepFigureText(const TStepName& name, double measured);

// "op cache: 6 K instructions on Zen 5 (published)", "L1i: 32 KiB (reported)",
// "L2 iTLB: 2,048 pages × 4 KiB = 8 MiB on Zen 5 (published; the processor reports 64)".
std::string StepNameText(const TStepName& name);

}  // namespace trellion
