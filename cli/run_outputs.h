#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "results/output_file.h"
#include "results/run_results.h"

namespace trellion {

struct TCliStreams;

// Writes `text` whole to `out`, `name` being the stream's name for the message. Writes through
// the stream's buffer, so that one that throws on a failed write gives the system's reason.
void WriteText(std::ostream& out, const std::string& text, const char* name = "standard output");

// Where a command's runs go, made from its command line before any run is measured or read, so
// that a target that cannot be written fails at once: CSV and pictures per run or one chart, a
// JSON report, and the summary. Then every format is written from the runs themselves.
class TRunOutputs {
 public:
  // `kinds`: the kind of core of each run to come, where the machine has several. `checkTarget`
  // is asked of every file's path before the file is opened, and throws to refuse it.
  TRunOutputs(const TCliOptions& options, const std::vector<std::optional<TCoreKind>>& kinds,
              bool oneChart, const std::function<void(const QString&)>& checkTarget = {});

  // Writes the runs' results and summary, `preface` before it where given: results asked for on
  // standard output there, the summary then on standard error; the files last, so that nothing is
  // left behind when anything before fails. processors[r]: the processor run r used, where known.
  void Write(std::span<const TRunResults> runs, const std::vector<std::optional<int>>& processors,
             const std::string& preface, const TCliStreams& streams) const;

 private:
  // A file committed at the end, standard output ("-"), or nowhere (no path).
  struct TTarget {
    TTarget(const QString& path, const std::function<void(const QString&)>& checkTarget);
    bool Wanted() const { return file || toStandardOutput; }

    std::unique_ptr<TOutputFile> file;
    bool toStandardOutput;
  };

  TViewSettings view_;
  int chartWidth_, chartHeight_;
  std::vector<TTarget> csv_;  // one per run
  TTarget json_;
  std::vector<TTarget> pictures_;  // one per run, or one chart
};

}  // namespace trellion
