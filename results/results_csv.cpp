#include "results/results_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/jump_chain.h"
#include "measure/kernel.h"
#include "measure/run.h"
#include "measure/sweep.h"
#include "results/quoted.h"
#include "results/run_kind.h"
#include "results/series_files.h"
#include "results/text.h"

namespace trellion {
namespace {

constexpr std::size_t KernelsField = 6;  // the last column, where a file has it

// Hands out the lines of a text one at a time, so that a text of many short lines costs no more
// than the text. A final newline ends the last line rather than starting another; a carriage
// return before a newline is dropped.
class TLines {
 public:
  explicit TLines(std::string_view text) : rest_(text) {}

  // The next line, or nothing after the last.
  std::optional<std::string_view> Next() {
    if (rest_.empty()) return std::nullopt;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  // The lines not yet handed out.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number of at most 32 bits, written as decimal digits and nothing else.
std::uint32_t ParseCount(std::string_view field, const char* name, int line) {
  if (field.size() > 1 && field.front() == '-' && AllDigits(field.substr(1))) {
    throw TCsvError(line, std::string(name) + " is negative: " + Quoted(field));
  }
  if (!AllDigits(field)) {
    throw TCsvError(line, std::string(name) + " is not a whole number: " + Quoted(field));
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc()) {
    throw TCsvError(line, std::string(name) + " " + Quoted(field) +
                              " does not fit in 32 bits (largest 4294967295)");
  }
  return value;
}

// The fields of a data line, of which there must be as many as the header names.
std::vector<std::string_view> RowFields(std::string_view text, int fieldCount, int line) {
  if (text.empty()) throw TCsvError(line, "empty line");
  std::vector<std::string_view> fields = Fields(text);
  if (static_cast<int>(fields.size()) != fieldCount) {
    throw TCsvError(line, "expected " + std::to_string(fieldCount) + " fields, as the header " +
                              "names, found " + std::to_string(fields.size()));
  }
  return fields;
}

TKernelFormId ParseForm(std::string_view field, int line) {
  if (const auto form = KernelFormNamed(field)) return *form;
  throw TCsvError(line, "kernels is " + Quoted(field) + ", not " + KernelFormNameList());
}

// "sample 7 is missing", "samples 7 to 512 are missing".
std::string Missing(int first, int last) {
  if (first == last) return "sample " + std::to_string(first) + " is missing";
  return "samples " + std::to_string(first) + " to " + std::to_string(last) + " are missing";
}

// Sample 0 tells the kinds apart: a linear run starts with the empty loop, a sweep with 1 KiB. A
// first line that holds neither is taken for a linear run where its memory size is a window's,
// so that its message is the one such files have always had.
const TRunKind& KindOfFirstLine(std::uint32_t memSize, std::uint32_t pattern, std::uint32_t body) {
  if (body == 0) return LinearRunKind;
  const bool sweepStart =
      pattern < PatternCount &&
      body == static_cast<std::uint32_t>(
                  LogSweep(MinLogSweepBytes, MinPerOctave, Patterns[pattern]).front().bodyBytes);
  return sweepStart || !IsMemorySize(memSize) ? LogSweepKind : LinearRunKind;
}

// "4", "63 or 64", "1 to 64", "2, 5 or 7 to 9": ascending counts, runs of three or more joined.
std::string CountsText(const std::vector<int>& counts) {
  std::vector<std::string> items;
  for (std::size_t first = 0; first < counts.size();) {
    std::size_t last = first;
    while (last + 1 < counts.size() && counts[last + 1] == counts[last] + 1) ++last;
    if (last - first >= 2) {
      items.push_back(std::to_string(counts[first]) + " to " + std::to_string(counts[last]));
    } else {
      for (std::size_t i = first; i <= last; ++i) items.push_back(std::to_string(counts[i]));
    }
    first = last + 1;
  }
  return ListText(items, " or ");
}

// The readings of a file's kind that fit its lines so far, each a count of sizes per doubling (0
// for a kind without them) with the sweep it gives the pattern being read. A sweep's sizes per
// doubling are whichever one reading is left at the end.
class TSweepCandidates {
 public:
  // The readings' sweeps of pattern k; before the first pattern, every reading of `kind`.
  void StartPattern(const TRunKind& kind, const TRunResults& results, int k) {
    std::vector<int> perOctaves;
    for (const TCandidateSweep& candidate : candidates_) perOctaves.push_back(candidate.perOctave);
    if (perOctaves.empty()) {
      for (int n = kind.firstPerOctave; n <= kind.lastPerOctave; ++n) perOctaves.push_back(n);
    }
    candidates_.clear();
    for (const int n : perOctaves) {
      candidates_.push_back({n, kind.sweepOf(results, k, n)});
    }
  }

  // Keeps the readings whose sweep has `body` at sample `index`, and returns that sample. Where
  // none has, keeps them all, to tell what they expected, and returns nothing.
  const TSweepSample* KeepBody(std::size_t index, std::uint32_t body) {
    const auto differs = [&](const TCandidateSweep& candidate) {
      return index >= candidate.sweep.size() ||
             static_cast<std::uint32_t>(candidate.sweep[index].bodyBytes) != body;
    };
    if (std::all_of(candidates_.begin(), candidates_.end(), differs)) return nullptr;
    std::erase_if(candidates_, differs);
    return &candidates_.front().sweep[index];
  }

  // The readings whose sweep has a sample `index`, and the body there where they all agree on it.
  struct TReach {
    std::vector<int> perOctaves;
    std::optional<std::int32_t> sharedBody;
  };
  TReach Reaching(std::size_t index) const {
    TReach reach;
    bool agree = true;
    for (const TCandidateSweep& candidate : candidates_) {
      if (index >= candidate.sweep.size()) continue;
      const std::int32_t expected = candidate.sweep[index].bodyBytes;
      agree = agree && (!reach.sharedBody || *reach.sharedBody == expected);
      reach.sharedBody = expected;
      reach.perOctaves.push_back(candidate.perOctave);
    }
    if (!agree) reach.sharedBody.reset();
    return reach;
  }

  // Keeps the readings whose sweep ends after `count` samples. Where none does, returns the
  // fewest samples a reading needs, without keeping any.
  std::optional<std::size_t> EndPattern(std::size_t count) {
    std::size_t fewest = Longest();
    for (const TCandidateSweep& candidate : candidates_) {
      fewest = std::min(fewest, candidate.sweep.size());
    }
    std::erase_if(candidates_, [&](const TCandidateSweep& candidate) {
      return candidate.sweep.size() != count;
    });
    if (candidates_.empty()) return fewest;
    return std::nullopt;
  }

  std::size_t Longest() const {
    std::size_t longest = 0;
    for (const TCandidateSweep& candidate : candidates_) {
      longest = std::max(longest, candidate.sweep.size());
    }
    return longest;
  }

  int PerOctave() const { return candidates_.front().perOctave; }

 private:
  struct TCandidateSweep {
    int perOctave;
    TSweep sweep;
  };

  std::vector<TCandidateSweep> candidates_;
};

// Where the lines have got to: patterns rise, and each pattern's samples follow one another from
// 0, none left out and none repeated.
class TLineOrder {
 public:
  bool Started() const { return pattern_ >= 0; }
  int Pattern() const { return pattern_; }  // of the previous line
  int NextSample() const { return nextSample_; }
  bool StartsPattern(int pattern) const { return pattern != pattern_; }

  void Advance(int pattern, int sample, int line) {
    if (StartsPattern(pattern)) {
      StartPattern(pattern, line);
    } else if (sample < nextSample_) {
      throw TCsvError(line, "sample " + std::to_string(sample) + " of pattern " +
                                std::to_string(pattern) + " repeats line " +
                                std::to_string(line - (nextSample_ - sample)));
    }
    if (sample > nextSample_ && nextSample_ == 0) {
      throw TCsvError(line, "pattern " + std::to_string(pattern) + " starts at sample " +
                                std::to_string(sample) + "; " + Missing(0, sample - 1));
    }
    if (sample > nextSample_) {
      throw TCsvError(line, "sample " + std::to_string(sample) + " of pattern " +
                                std::to_string(pattern) + " follows sample " +
                                std::to_string(nextSample_ - 1) + "; " +
                                Missing(nextSample_, sample - 1));
    }
    nextSample_ = sample + 1;
  }

 private:
  void StartPattern(int pattern, int line) {
    if (pattern < pattern_) {
      throw TCsvError(line, "pattern " + std::to_string(pattern) + " comes after pattern " +
                                std::to_string(pattern_) + "; patterns must rise");
    }
    pattern_ = pattern;
    nextSample_ = 0;
  }

  int pattern_ = -1;
  int nextSample_ = 0;  // the sample the next line of pattern_ must hold
};

// The counts of a data line, in its order.
struct TSampleLine {
  std::uint32_t memSize, pattern, sample, body, instructions, ticks;
};

TSampleLine ParseSampleLine(const std::vector<std::string_view>& fields, int line) {
  TSampleLine parsed{};
  parsed.memSize = ParseCount(fields[0], "memsize_bytes", line);
  parsed.pattern = ParseCount(fields[1], "pattern", line);
  parsed.sample = ParseCount(fields[2], "sample", line);
  parsed.body = ParseCount(fields[3], "body_bytes", line);
  parsed.instructions = ParseCount(fields[4], "instructions", line);
  parsed.ticks = ParseCount(fields[5], "ticks", line);
  return parsed;
}

// Walks the data lines, which must come pattern by pattern in rising order, each pattern with
// every sample of its sweep in order, and every line a sample of a sweep that one of the
// candidate readings gives.
class TCsvReader {
 public:
  explicit TCsvReader(bool withKernels)
      : fieldCount_(static_cast<int>(withKernels ? KernelsField + 1 : KernelsField)) {}

  void Row(std::string_view text, int line) {
    const std::vector<std::string_view> fields = RowFields(text, fieldCount_, line);
    const TSampleLine parsed = ParseSampleLine(fields, line);
    if (kind_ == nullptr) kind_ = &KindOfFirstLine(parsed.memSize, parsed.pattern, parsed.body);
    CheckMemSize(parsed.memSize, line);
    CheckRange(parsed.pattern, parsed.sample, line);
    const int k = static_cast<int>(parsed.pattern), i = static_cast<int>(parsed.sample);
    const bool firstOfPattern = CheckOrder(k, i, line);
    CheckForm(k, firstOfPattern, fields, line);
    if (firstOfPattern) candidates_.StartPattern(*kind_, results_, k);
    const TSweepSample expected = CheckBody(k, i, parsed.body, line);
    CheckInstructions(k, parsed.instructions, expected, line);
    results_.rows[k].push_back(parsed.ticks);
    results_.sweeps[k].push_back(expected);
    results_.measured[k] = true;
    lastLine_ = line;
  }

  TRunResults Finish() {
    if (!order_.Started()) throw TCsvError(1, "the input holds no results, only the header");
    if (const std::optional<std::size_t> count = EndPattern()) {
      throw TCsvError(lastLine_, "the input ends after sample " +
                                     std::to_string(order_.NextSample() - 1) + " of pattern " +
                                     std::to_string(order_.Pattern()) + "; " +
                                     Missing(order_.NextSample(), static_cast<int>(*count) - 1));
    }
    results_.kind = kind_->id;
    results_.perOctave = candidates_.PerOctave();
    return results_;
  }

 private:
  // Keeps the readings that end with the pattern read so far; where none does, returns the fewest
  // samples one needs.
  std::optional<std::size_t> EndPattern() {
    const std::size_t refined = RefinedSoFar(order_.Pattern());
    const std::optional<std::size_t> fewest =
        candidates_.EndPattern(static_cast<std::size_t>(order_.NextSample()) - refined);
    if (!fewest) return std::nullopt;
    return *fewest + refined;
  }

  std::size_t RefinedSoFar(int k) const {
    return k < 0 ? 0 : results_.refined[static_cast<std::size_t>(k)].size();
  }

  void CheckMemSize(std::uint32_t memSize, int line) {
    if (!kind_->fitsMemSize(memSize)) {
      throw TCsvError(
          line, "memory size " + std::to_string(memSize) + " bytes is not " + kind_->memSizeRule());
    }
    if (memSizeLine_ == 0) {
      results_.memSize = static_cast<std::int32_t>(memSize);
      memSizeLine_ = line;
      // A first sample number beyond every sweep of the kind is out of range, whatever the
      // pattern; the most sizes per doubling make the longest sweeps.
      for (int k = 0; k < PatternCount; ++k) {
        longestSweep_ =
            std::max(longestSweep_, kind_->sweepOf(results_, k, kind_->lastPerOctave).size());
      }
    } else if (static_cast<std::int32_t>(memSize) != results_.memSize) {
      throw TCsvError(line, "memory size " + std::to_string(memSize) + " differs from " +
                                std::to_string(results_.memSize) + " on line " +
                                std::to_string(memSizeLine_) + "; one file holds one run");
    }
  }

  void CheckRange(std::uint32_t pattern, std::uint32_t sample, int line) const {
    if (pattern >= PatternCount) {
      throw TCsvError(line, "pattern " + std::to_string(pattern) + " is out of range (0 to " +
                                std::to_string(PatternCount - 1) + ")");
    }
    const std::size_t sampleLimit =
        order_.StartsPattern(static_cast<int>(pattern))
            ? longestSweep_
            : candidates_.Longest() + RefinedSoFar(static_cast<int>(pattern));
    if (sample >= sampleLimit) {
      throw TCsvError(line, "sample " + std::to_string(sample) + " is out of range (0 to " +
                                std::to_string(sampleLimit - 1) + ")");
    }
  }

  // Returns whether this line starts its pattern.
  bool CheckOrder(int pattern, int sample, int line) {
    const bool firstOfPattern = order_.StartsPattern(pattern);
    if (firstOfPattern && order_.Started()) {
      if (const std::optional<std::size_t> count = EndPattern()) {
        throw TCsvError(line, "pattern " + std::to_string(order_.Pattern()) +
                                  " stops after sample " + std::to_string(order_.NextSample() - 1) +
                                  "; " +
                                  Missing(order_.NextSample(), static_cast<int>(*count) - 1));
      }
    }
    order_.Advance(pattern, sample, line);
    return firstOfPattern;
  }

  void CheckForm(int k, bool firstOfPattern, const std::vector<std::string_view>& fields,
                 int line) {
    const TKernelFormId form =
        fields.size() > KernelsField ? ParseForm(fields[KernelsField], line) : TKernelFormId::Ia32;
    if (firstOfPattern) {
      results_.forms[k] = form;
    } else if (form != results_.forms[k]) {
      throw TCsvError(line, "kernels is " + std::string(KernelForm(form).name) + ", but pattern " +
                                std::to_string(k) + " was measured with " +
                                std::string(KernelForm(results_.forms[k]).name) +
                                " kernels on the lines before; one pattern has one form");
    }
  }

  // Keeps the readings whose sweep has `body` at sample i, and returns that sample; a body that
  // lies between the previous one and the readings' next, of whole instructions, is one that
  // refinement added.
  TSweepSample CheckBody(int k, int i, std::uint32_t body, int line) {
    const auto index = static_cast<std::size_t>(i) - RefinedSoFar(k);
    if (const TSweepSample* sample = candidates_.KeepBody(index, body)) return *sample;
    const TSweepCandidates::TReach reach = candidates_.Reaching(index);
    const int instrLen = Patterns[k].InstrLen;
    // Refinement measures around steps, which have a level of ShortestStepRun samples at least
    // before them.
    if (kind_->refinesSteps && index >= static_cast<std::size_t>(ShortestStepRun) &&
        reach.sharedBody && body % static_cast<std::uint32_t>(instrLen) == 0 &&
        body > static_cast<std::uint32_t>(results_.sweeps[k].back().bodyBytes) &&
        body < static_cast<std::uint32_t>(*reach.sharedBody)) {
      results_.refined[k].push_back(i);
      return StraightLineSample(static_cast<std::int32_t>(body), instrLen);
    }
    const std::string at = " sample " + std::to_string(i) + " of pattern " + std::to_string(k);
    if (reach.sharedBody) {
      throw TCsvError(line, "body_bytes is " + std::to_string(body) + ", but" + at + " " +
                                Where(reach.perOctaves) + " has a body of " +
                                std::to_string(*reach.sharedBody) + " bytes");
    }
    throw TCsvError(line, "body_bytes is " + std::to_string(body) + ", but no sweep of " +
                              CountsText(reach.perOctaves) + " sizes per doubling to " +
                              std::to_string(results_.memSize) + " bytes has it at" + at);
  }

  // "at 4096 bytes", "in a sweep of 8 sizes per doubling to 65536 bytes", "in every sweep of 1
  // to 64 sizes per doubling to 65536 bytes".
  std::string Where(const std::vector<int>& perOctaves) const {
    const std::string memSize = std::to_string(results_.memSize) + " bytes";
    if (kind_->lastPerOctave == 0) return "at " + memSize;
    return std::string(perOctaves.size() == 1 ? "in a sweep of " : "in every sweep of ") +
           CountsText(perOctaves) + " sizes per doubling to " + memSize;
  }

  void CheckInstructions(int k, std::uint32_t instructions, const TSweepSample& expected,
                         int line) const {
    if (instructions != static_cast<std::uint32_t>(expected.instructions)) {
      throw TCsvError(line, "instructions is " + std::to_string(instructions) + ", but a body of " +
                                std::to_string(expected.bodyBytes) + " bytes of pattern " +
                                std::to_string(k) + " holds " +
                                std::to_string(expected.instructions));
    }
  }

  int fieldCount_;
  TRunResults results_;
  const TRunKind* kind_ = nullptr;  // from the first data line
  TSweepCandidates candidates_;
  TLineOrder order_;
  std::size_t longestSweep_ = 0;  // samples of the longest sweep of the kind
  int memSizeLine_ = 0;           // the line the memory size was first read from
  int lastLine_ = 1;
};

// Reads a jump run's lines: each names its chain and a count, the chains in table order, each
// chain's counts rising.
class TJumpCsvReader {
 public:
  explicit TJumpCsvReader(bool withKernels) : fieldCount_(withKernels ? 5 : 4) {
    results_.kind = TRunKindId::Jumps;
    results_.memSize = 0;
  }

  void Row(std::string_view text, int line) {
    const std::vector<std::string_view> fields = RowFields(text, fieldCount_, line);
    const std::optional<TJumpFamily> family = JumpFamilyNamed(fields[0]);
    if (!family) {
      throw TCsvError(line, "family is " + Quoted(fields[0]) + ", not " + JumpFamiliesText());
    }
    const std::uint32_t spacing = ParseCount(fields[1], "spacing_bytes", line);
    const std::optional<int> index = JumpSeriesIndex(*family, spacing);
    if (!index) {
      throw TCsvError(line, "spacing_bytes is " + std::to_string(spacing) + ", not " +
                                SpacingsText(*family) + " for " + std::string(fields[0]));
    }
    const int k = *index;
    const TJumpSeries& chain = JumpSeriesTable[k];
    const std::uint32_t jumps = ParseCount(fields[2], "jumps", line);
    const std::uint32_t ticks = ParseCount(fields[3], "ticks", line);
    const TKernelFormId form = fieldCount_ == 5 ? ParseForm(fields[4], line) : TKernelFormId::Ia32;
    if (k != series_) {
      if (k < series_) {
        throw TCsvError(line, JumpSeriesName(chain) + " comes after " +
                                  JumpSeriesName(JumpSeriesTable[series_]) +
                                  "; the chains come in the order " + ChainOrderText());
      }
      series_ = k;
      results_.forms[k] = form;
      results_.measured[k] = true;
    } else if (form != results_.forms[k]) {
      throw TCsvError(line, "kernels is " + std::string(KernelForm(form).name) + ", but " +
                                JumpSeriesName(chain) + " was measured with " +
                                std::string(KernelForm(results_.forms[k]).name) +
                                " kernels on the lines before; one chain has one form");
    }
    const int most = SeriesMaxJumps(chain, MaxJumps);
    if (jumps < 1 || jumps > static_cast<std::uint32_t>(most)) {
      throw TCsvError(line, "jumps is " + std::to_string(jumps) + ", outside 1 to " +
                                std::to_string(most) + " for " + JumpSeriesName(chain));
    }
    TSweep& sweep = results_.sweeps[k];
    if (!sweep.empty() && jumps <= static_cast<std::uint32_t>(sweep.back().instructions)) {
      throw TCsvError(line, "jumps is " + std::to_string(jumps) + ", not above " +
                                std::to_string(sweep.back().instructions) + " on the line " +
                                "before; a chain's counts must rise");
    }
    sweep.push_back(JumpSample(chain, jumps));
    results_.rows[k].push_back(ticks);
    results_.memSize = std::max(results_.memSize, sweep.back().bodyBytes);
  }

  TRunResults Finish() {
    if (series_ < 0) throw TCsvError(1, "the input holds no results, only the header");
    const TJumpRunShape shape = JumpRunShape(results_.sweeps);
    results_.maxJumps = shape.maxJumps;
    results_.perOctave = shape.perOctave;
    if (shape.perOctave == 0) FindRefined();
    return results_;
  }

 private:
  // Counts that no count per doubling makes may be a refined run's: the most counts per doubling
  // whose counts every chain holds, with the others between them refined.
  void FindRefined() {
    for (int perOctave = MaxPerOctave; perOctave >= MinPerOctave; --perOctave) {
      std::array<std::vector<int>, PatternCount> refined;
      bool holds = true;
      for (int k = 0; k < PatternCount && holds; ++k) {
        if (!results_.measured[k]) continue;
        const TSweep own = JumpSweep(JumpSeriesTable[k], results_.maxJumps, perOctave);
        holds =
            own.front() == results_.sweeps[k].front() && own.back() == results_.sweeps[k].back();
        std::size_t next = 0;
        for (std::size_t i = 0; i < results_.sweeps[k].size() && holds; ++i) {
          if (next < own.size() && results_.sweeps[k][i] == own[next]) {
            ++next;
          } else {
            refined[k].push_back(static_cast<int>(i));
          }
        }
        holds = holds && next == own.size();
      }
      if (holds) {
        results_.perOctave = perOctave;
        results_.refined = refined;
        return;
      }
    }
  }

  int fieldCount_;
  TRunResults results_;
  int series_ = -1;  // of the previous line
};

// Reads the lines under the header with `reader`, the first being line 2.
template <typename TReader>
TRunResults ReadLines(std::string_view text, TReader reader) {
  TLines lines(text);
  int number = 1;
  while (const std::optional<std::string_view> line = lines.Next()) reader.Row(*line, ++number);
  return reader.Finish();
}

}  // namespace

std::string WriteJumpsCsv(const TRunResults& results) {
  std::string text;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const TJumpSeries& chain = JumpSeriesTable[k];
    const std::string series =
        std::string(JumpFamilyWord(chain.family)) + ',' + std::to_string(chain.spacingBytes) + ',';
    const std::string form = std::string(KernelForm(results.forms[k]).name);
    const TSweep& sweep = results.sweeps[k];
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      text += series + std::to_string(sweep[i].instructions) + ',' +
              std::to_string(results.rows[k].at(i)) + ',' + form + '\n';
    }
  }
  return text;
}

std::string WritePatternsCsv(const TRunResults& results) {
  std::string text;
  for (int k = 0; k < PatternCount; ++k) {
    if (!results.measured[k]) continue;
    const TSweep& sweep = results.sweeps[k];
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      text += std::to_string(results.memSize) + ',' + std::to_string(k) + ',' + std::to_string(i) +
              ',' + std::to_string(sweep[i].bodyBytes) + ',' +
              std::to_string(sweep[i].instructions) + ',' + std::to_string(results.rows[k].at(i)) +
              ',' + std::string(KernelForm(results.forms[k]).name) + '\n';
    }
  }
  return text;
}

TRunResults ReadPatternsCsv(std::string_view lines, bool withKernels) {
  return ReadLines(lines, TCsvReader(withKernels));
}

TRunResults ReadJumpsCsv(std::string_view lines, bool withKernels) {
  return ReadLines(lines, TJumpCsvReader(withKernels));
}

std::string WriteResultsCsv(const TRunResults& results) {
  const TSeriesForm& series = RunKindFor(results.kind).series;
  return std::string(series.csvHeader) + '\n' + series.writeCsv(results);
}

TCsvError::TCsvError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

TRunResults ReadResultsCsv(std::string_view text) {
  // Each form of series once, as the kinds hold them.
  std::vector<const TSeriesForm*> forms;
  for (const TRunKind* kind : RunKinds()) {
    if (std::find(forms.begin(), forms.end(), &kind->series) == forms.end())
      forms.push_back(&kind->series);
  }
  std::vector<std::string> headers;
  for (const TSeriesForm* form : forms) headers.emplace_back(form->csvHeader);
  TLines lines(WithoutByteOrderMark(text));
  const std::optional<std::string_view> header = lines.Next();
  if (!header) throw TCsvError(1, "the input is empty; expected the header " + headers.front());
  for (const TSeriesForm* series : forms) {
    if (*header == series->csvHeader || *header == series->csvHeaderWithoutKernels) {
      return series->readCsv(lines.Rest(), *header == series->csvHeader);
    }
  }
  throw TCsvError(
      1, "expected the header " + ListText(headers, " or ") + ", found " + Quoted(*header));
}

}  // namespace trellion
