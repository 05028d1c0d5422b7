#include "results/step_names.h"

#include <cmath>
#include <utility>

#include "results/report_text.h"

namespace trellion {

namespace {

// A structure a step may be named after, at its size in the step's measure: bytes, jumps or
// pages, or for an op cache the body's instructions.
struct TCandidate {
  double size = 0;
  TStepName name;
  bool inInstructions = false;
};

// A count as published figures give it: "6 K" for 6,144 and "6.75 K" for 6,912; "5,250" where it
// is no whole quarter of a K.
std::string PublishedCount(std::int64_t count) {
  if (count < 1024 || count % 256 != 0) return GroupedCount(count);
  std::string text = FormatFixed(count / 1024.0, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text + " K";
}

// "2,048 pages × 4 KiB = 8 MiB".
std::string ReachText(int entries, std::uint64_t pageBytes) {
  return GroupedCount(entries) + " pages \u00d7 " + SizeText(pageBytes) + " = " +
         SizeText(static_cast<std::uint64_t>(entries) * pageBytes);
}

std::string PagesText(int entries) {
  return GroupedCount(entries) + " pages";
}

bool HoldsCode(const TTlbLevel& tlb) {
  return tlb.kind != TCacheKind::Data;
}

TStepName Reported(std::string structure, std::string size) {
  return {std::move(structure), std::move(size), TStepNameSource::Reported, "", std::nullopt};
}

TStepName Published(std::string structure, std::string size, const TKnownFrontEnd& frontEnd) {
  return {std::move(structure), std::move(size), TStepNameSource::Published, frontEnd.name,
          std::nullopt};
}

double MeasuredSize(const TCandidate& candidate, const TMeasuredStep& step) {
  return static_cast<double>(candidate.inInstructions ? step.instructions : step.size);
}

std::optional<TStepName> Nearest(const std::vector<TCandidate>& candidates,
                                 const TMeasuredStep& step) {
  std::optional<TStepName> nearest;
  double nearestOff = 0;
  for (const TCandidate& candidate : candidates) {
    const double measured = MeasuredSize(candidate, step);
    if (measured <= 0 || !WithinAQuarter(candidate.size, measured)) continue;
    // As a share of the step, so that an op cache in instructions and an L1i in bytes compare.
    const double off = std::abs(candidate.size - measured) / measured;
    if (!nearest || off < nearestOff) {
      nearest = candidate.name;
      nearestOff = off;
    }
  }
  return nearest;
}

std::vector<TCandidate> ReportedCaches(const TMeasuredStep& step,
                                       const std::vector<TCacheLevel>& caches) {
  std::vector<TCandidate> candidates;
  if (step.family != TStepFamily::Sweep) return candidates;
  for (const TCacheLevel& cache : caches) {
    // Code never passes through a data cache.
    if (cache.kind == TCacheKind::Data || cache.bytes == 0) continue;
    candidates.push_back(
        {static_cast<double>(cache.bytes), Reported(CacheName(cache), SizeText(cache.bytes))});
  }
  return candidates;
}

std::vector<TCandidate> ReportedTlbs(const TMeasuredStep& step,
                                     const std::vector<TTlbLevel>& tlbs) {
  std::vector<TCandidate> candidates;
  if (step.family == TStepFamily::Jumps) return candidates;
  for (const TTlbLevel& tlb : tlbs) {
    if (!HoldsCode(tlb) || tlb.pageBytes != step.codePageBytes) continue;
    if (step.family == TStepFamily::Sweep) {
      candidates.push_back({static_cast<double>(TlbReach(tlb)),
                            Reported(TlbName(tlb), ReachText(tlb.entries, tlb.pageBytes))});
    } else {
      candidates.push_back(
          {static_cast<double>(tlb.entries), Reported(TlbName(tlb), PagesText(tlb.entries))});
    }
  }
  return candidates;
}

// The entries the processor reports for its level-`level` TLB of code in 4 KiB pages, where it
// reports one.
std::optional<int> ReportedItlbEntries(const std::vector<TTlbLevel>& tlbs, int level) {
  for (const TTlbLevel& tlb : tlbs) {
    if (tlb.level == level && HoldsCode(tlb) && tlb.pageBytes == Page4KiB) return tlb.entries;
  }
  return std::nullopt;
}

void AddPublishedItlbs(std::vector<TCandidate>& candidates, const TMeasuredStep& step,
                       const std::vector<TTlbLevel>& tlbs, const TKnownFrontEnd& frontEnd) {
  // The published entries are for 4 KiB pages, so a sweep in larger pages reaches past them.
  if (step.codePageBytes != Page4KiB) return;
  const std::pair<int, const std::optional<TFigure<int>>*> itlbs[] = {{1, &frontEnd.l1ItlbEntries},
                                                                      {2, &frontEnd.l2ItlbEntries}};
  for (const auto& [level, figure] : itlbs) {
    if (!*figure) continue;
    const int entries = (*figure)->value;
    const bool sweep = step.family == TStepFamily::Sweep;
    TCandidate candidate{
        sweep ? static_cast<double>(entries) * Page4KiB : entries,
        Published("L" + std::to_string(level) + " iTLB",
                  sweep ? ReachText(entries, Page4KiB) : PagesText(entries), frontEnd)};
    const std::optional<int> reported = ReportedItlbEntries(tlbs, level);
    if (reported && *reported != entries) candidate.name.reportedEntries = reported;
    candidates.push_back(candidate);
  }
}

std::vector<TCandidate> PublishedStructures(const TMeasuredStep& step,
                                            const std::vector<TTlbLevel>& tlbs,
                                            const TKnownFrontEnd* frontEnd) {
  std::vector<TCandidate> candidates;
  if (!frontEnd) return candidates;
  switch (step.family) {
    case TStepFamily::Sweep:
      if (frontEnd->opCache) {
        const TOpCache& opCache = *frontEnd->opCache;
        candidates.push_back(
            {static_cast<double>(opCache.entries.value),
             Published("op cache",
                       PublishedCount(opCache.entries.value) + " " + OpCacheUnitName(opCache.unit),
                       *frontEnd),
             true});
      }
      if (frontEnd->l1iBytes) {
        candidates.push_back({static_cast<double>(frontEnd->l1iBytes->value),
                              Published("L1i", SizeText(frontEnd->l1iBytes->value), *frontEnd)});
      }
      AddPublishedItlbs(candidates, step, tlbs, *frontEnd);
      break;
    case TStepFamily::Jumps:
      for (const TBtbLevel& btb : frontEnd->btb) {
        candidates.push_back(
            {static_cast<double>(btb.entries.value),
             Published(btb.name, PublishedCount(btb.entries.value) + " entries", *frontEnd)});
      }
      break;
    case TStepFamily::Pages:
      AddPublishedItlbs(candidates, step, tlbs, *frontEnd);
      break;
  }
  return candidates;
}

}  // namespace

bool WithinAQuarter(double structureSize, double stepSize) {
  return std::abs(structureSize - stepSize) <= stepSize / 4.0;
}

std::optional<TStepName> StepNameOf(const TMeasuredStep& step,
                                    const std::vector<TCacheLevel>& caches,
                                    const std::vector<TTlbLevel>& tlbs,
                                    const TKnownFrontEnd* frontEnd) {
  if (auto name = Nearest(ReportedCaches(step, caches), step)) return name;
  if (auto name = Nearest(ReportedTlbs(step, tlbs), step)) return name;
  return Nearest(PublishedStructures(step, tlbs, frontEnd), step);
}

std::string StepNameText(const TStepName& name) {
  std::string text = name.structure + ": " + name.size;
  if (name.source == TStepNameSource::Reported) return text + " (reported)";
  text += " on " + name.microarchitecture + " (published";
  if (name.reportedEntries) {
    text += "; the processor reports " + GroupedCount(*name.reportedEntries);
  }
  return text + ")";
}

}  // namespace trellion
