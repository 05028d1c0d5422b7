#include "analysis/step_names.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "results/text.h"

namespace trellion {

namespace {

// A structure a step may be named after, at its size in the step's measure: bytes, jumps or
// pages, or for an op cache the body's instructions.
struct TCandidate {
  TStepName name;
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

TCandidate Reported(std::string structure, std::string size, double figure, TFigureUnit unit) {
  return {{std::move(structure), std::move(size), TStepNameSource::Reported, "", std::nullopt,
           figure, unit, ""}};
}

TCandidate Published(std::string structure, std::string size, double figure, TFigureUnit unit,
                     const std::string& document, const TKnownFrontEnd& frontEnd) {
  return {{std::move(structure), std::move(size), TStepNameSource::Published, frontEnd.name,
           std::nullopt, figure, unit, document}};
}

std::optional<TStepName> Nearest(const std::vector<TCandidate>& candidates,
                                 const TMeasuredStep& step) {
  std::optional<TStepName> nearest;
  double nearestOff = 0;
  for (const TCandidate& candidate : candidates) {
    const double figure = candidate.name.figure;
    const double measured = MeasuredInUnit(step, candidate.name.unit);
    if (measured <= 0 || !WithinAQuarter(figure, measured)) continue;
    // As a share of the step, so that an op cache in instructions and an L1i in bytes compare.
    const double off = std::abs(figure - measured) / measured;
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
    candidates.push_back(Reported(CacheName(cache), SizeText(cache.bytes),
                                  static_cast<double>(cache.bytes), TFigureUnit::Bytes));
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
      candidates.push_back(Reported(TlbName(tlb), ReachText(tlb.entries, tlb.pageBytes),
                                    static_cast<double>(TlbReach(tlb)), TFigureUnit::Bytes));
    } else {
      candidates.push_back(
          Reported(TlbName(tlb), PagesText(tlb.entries), tlb.entries, TFigureUnit::Pages));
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

// The iTLBs' published entries, as the reach of straight-line code in 4 KiB pages and as pages
// of the page chain.
void AddPublishedItlbs(std::vector<TCandidate>& candidates, const std::vector<TTlbLevel>& tlbs,
                       const TKnownFrontEnd& frontEnd) {
  const std::pair<int, const std::optional<TFigure<int>>*> itlbs[] = {{1, &frontEnd.l1ItlbEntries},
                                                                      {2, &frontEnd.l2ItlbEntries}};
  for (const auto& [level, figure] : itlbs) {
    if (!*figure) continue;
    const int entries = (*figure)->value;
    const std::string name = "L" + std::to_string(level) + " iTLB";
    const std::optional<int> reported = ReportedItlbEntries(tlbs, level);
    for (const bool reach : {true, false}) {
      TCandidate candidate =
          Published(name, reach ? ReachText(entries, Page4KiB) : PagesText(entries),
                    reach ? static_cast<double>(entries) * Page4KiB : entries,
                    reach ? TFigureUnit::Bytes : TFigureUnit::Pages, (*figure)->source, frontEnd);
      if (reported && *reported != entries) candidate.name.reportedEntries = reported;
      candidates.push_back(candidate);
    }
  }
}

// Every structure the microarchitecture publishes, each in the unit a step is held to it by.
std::vector<TCandidate> AllPublished(const std::vector<TTlbLevel>& tlbs,
                                     const TKnownFrontEnd& frontEnd) {
  std::vector<TCandidate> candidates;
  if (frontEnd.opCache) {
    const TOpCache& opCache = *frontEnd.opCache;
    candidates.push_back(Published(
        "op cache", PublishedCount(opCache.entries.value) + " " + OpCacheUnitName(opCache.unit),
        opCache.entries.value, TFigureUnit::Instructions, opCache.entries.source, frontEnd));
  }
  if (const auto& entries = frontEnd.opCacheEntries) {
    candidates.push_back(Published("op cache", PublishedCount(entries->value) + " entries",
                                   entries->value, TFigureUnit::Jumps, entries->source, frontEnd));
  }
  if (frontEnd.l1iBytes) {
    candidates.push_back(Published("L1i", SizeText(frontEnd.l1iBytes->value),
                                   static_cast<double>(frontEnd.l1iBytes->value),
                                   TFigureUnit::Bytes, frontEnd.l1iBytes->source, frontEnd));
  }
  for (const TBtbLevel& btb : frontEnd.btb) {
    candidates.push_back(Published(btb.name, PublishedCount(btb.entries.value) + " entries",
                                   btb.entries.value, TFigureUnit::Jumps, btb.entries.source,
                                   frontEnd));
  }
  AddPublishedItlbs(candidates, tlbs, frontEnd);
  return candidates;
}

// Whether a step of `step`'s family is held to figures in `unit`: a sweep's by bytes or
// instructions, a jump chain's by jumps, the page chain's by pages. The published iTLB entries are
// for 4 KiB pages, so a sweep in larger pages reaches past them.
bool Measures(const TMeasuredStep& step, const TCandidate& candidate) {
  switch (step.family) {
    case TStepFamily::Sweep:
      if (candidate.name.structure.ends_with("iTLB")) {
        return candidate.name.unit == TFigureUnit::Bytes && step.codePageBytes == Page4KiB;
      }
      return candidate.name.unit == TFigureUnit::Bytes ||
             candidate.name.unit == TFigureUnit::Instructions;
    case TStepFamily::Jumps:
      return candidate.name.unit == TFigureUnit::Jumps;
    case TStepFamily::Pages:
      return candidate.name.unit == TFigureUnit::Pages;
  }
  return false;
}

std::vector<TCandidate> PublishedStructures(const TMeasuredStep& step,
                                            const std::vector<TTlbLevel>& tlbs,
                                            const TKnownFrontEnd* frontEnd) {
  std::vector<TCandidate> candidates;
  if (!frontEnd) return candidates;
  for (const TCandidate& candidate : AllPublished(tlbs, *frontEnd)) {
    if (Measures(step, candidate)) candidates.push_back(candidate);
  }
  return candidates;
}

}  // namespace

bool WithinAQuarter(double structureSize, double stepSize) {
  return std::abs(structureSize - stepSize) <= stepSize / 4.0;
}

bool WithinAQuarterOfEachOther(double a, double b) {
  return std::abs(a - b) <= std::max(a, b) / 4;
}

std::vector<TStepName> PublishedFigures(const TKnownFrontEnd& frontEnd,
                                        const std::vector<TTlbLevel>& tlbs) {
  std::vector<TStepName> names;
  for (const TCandidate& candidate : AllPublished(tlbs, frontEnd)) names.push_back(candidate.name);
  return names;
}

std::vector<TStepName> PublishedFiguresFor(TStepFamily family, const TKnownFrontEnd& frontEnd,
                                           const std::vector<TTlbLevel>& tlbs) {
  std::vector<TStepName> names;
  for (const TCandidate& candidate : PublishedStructures({.family = family}, tlbs, &frontEnd)) {
    names.push_back(candidate.name);
  }
  return names;
}

double MeasuredInUnit(const TMeasuredStep& step, TFigureUnit unit) {
  return static_cast<double>(unit == TFigureUnit::Instructions ? step.instructions : step.size);
}

std::optional<TStepName> StepNameOf(const TMeasuredStep& step,
                                    const std::vector<TCacheLevel>& caches,
                                    const std::vector<TTlbLevel>& tlbs,
                                    const TKnownFrontEnd* frontEnd) {
  const std::vector<TCandidate> published = PublishedStructures(step, tlbs, frontEnd);
  std::optional<TStepName> name = Nearest(ReportedCaches(step, caches), step);
  if (!name) name = Nearest(ReportedTlbs(step, tlbs), step);
  if (!name) return Nearest(published, step);
  std::vector<TCandidate> same;
  for (const TCandidate& candidate : published) {
    if (candidate.name.structure == name->structure) same.push_back(candidate);
  }
  if (auto publishedName = Nearest(same, step)) return publishedName;
  return name;
}

std::string StepFigureText(const TStepName& name, double measured) {
  std::string text = name.structure + " " + name.size;
  if (name.source == TStepNameSource::Reported) {
    text += " (reported)";
  } else {
    text += " on " + name.microarchitecture + " (published" +
            (name.reportedEntries ? "; the processor reports " + GroupedCount(*name.reportedEntries)
                                  : std::string()) +
            ")";
  }
  const double deviation = DeviationPercent(measured, name.figure);
  const std::string onset = name.unit == TFigureUnit::Bytes ? ShortSize(std::llround(measured))
                                                            : GroupedCount(std::llround(measured)) +
                                                                  " " + FigureUnitWord(name.unit);
  return text + ": onset " + onset + ", " + (deviation > 0 ? "+" : "") + FormatFixed(deviation, 1) +
         " %";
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
