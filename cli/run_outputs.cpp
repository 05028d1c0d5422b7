#include "cli/run_outputs.h"

#include <stdexcept>
#include <utility>

#include "analysis/analysis.h"
#include "cli/commands.h"
#include "cli/per_run_paths.h"
#include "reports/report_json.h"
#include "reports/report_text.h"
#include "reports/summary.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "view/run_chart.h"

namespace trellion {
namespace {

// Where the pictures of runs of these kinds go: one file per run for the window's pictures, one
// for a chart of them all.
std::vector<QString> PicturePaths(const QString& path,
                                  const std::vector<std::optional<TCoreKind>>& kinds,
                                  bool oneChart) {
  if (path.isEmpty()) return {};
  return oneChart ? std::vector<QString>{path} : PerRunPaths(path, kinds);
}

// Each run's summary and the caches of the processor it used (processors[r] for run r, where
// known), in order.
std::string RunsSummary(std::span<const TRunResults> runs, std::span<const TRunAnalysis> analyses,
                        const std::vector<std::optional<int>>& processors) {
  std::string text;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    text += (text.empty() ? "" : "\n") + FormatSummary(runs[r], analyses[r]);
    if (runs[r].context) {
      text += "\n" + FormatCacheLevels(runs[r].context->caches, processors[r]);
    }
  }
  return text;
}

}  // namespace

void WriteText(std::ostream& out, const std::string& text, const char* name) {
  const auto size = static_cast<std::streamsize>(text.size());
  if (!out || out.rdbuf()->sputn(text.data(), size) != size || out.rdbuf()->pubsync() != 0) {
    throw std::runtime_error(std::string("cannot write to ") + name);
  }
}

TRunOutputs::TTarget::TTarget(const QString& path,
                              const std::function<void(const QString&)>& checkTarget)
    : toStandardOutput(path == "-") {
  if (path.isEmpty() || toStandardOutput) return;
  if (checkTarget) checkTarget(path);
  file = std::make_unique<TOutputFile>(path);
}

TRunOutputs::TRunOutputs(const TCliOptions& options,
                         const std::vector<std::optional<TCoreKind>>& kinds, bool oneChart,
                         const std::function<void(const QString&)>& checkTarget)
    : view_(options.view),
      chartWidth_(options.chartWidth),
      chartHeight_(options.chartHeight),
      json_(options.jsonPath, checkTarget) {
  if (!options.csvPath.isEmpty()) {
    for (const QString& path : PerRunPaths(options.csvPath, kinds)) {
      csv_.emplace_back(path, checkTarget);
    }
  }
  for (const QString& path : PicturePaths(options.pngPath, kinds, oneChart)) {
    pictures_.emplace_back(path, checkTarget);
  }
}

void TRunOutputs::Write(std::span<const TRunResults> runs,
                        const std::vector<std::optional<int>>& processors,
                        const std::string& preface, const TCliStreams& streams) const {
  const std::vector<TRunAnalysis> analyses = AnalyseRuns(runs);
  std::vector<std::string> csvTexts;
  for (std::size_t r = 0; r < csv_.size(); ++r) csvTexts.push_back(WriteResultsCsv(runs[r]));
  const QByteArray jsonText = json_.Wanted() ? WriteRunsJson(runs, analyses) : QByteArray();
  const std::vector<QByteArray> pngs = pictures_.empty()
                                           ? std::vector<QByteArray>()
                                           : RunPictures(view_, {chartWidth_, chartHeight_}, runs);
  const bool csvOut = !csv_.empty() && csv_.front().toStandardOutput;
  if (csvOut) WriteText(streams.out, csvTexts.front());
  if (json_.toStandardOutput) WriteText(streams.out, jsonText.toStdString());
  const std::string summary =
      preface + (preface.empty() ? "" : "\n") + RunsSummary(runs, analyses, processors);
  if (csvOut || json_.toStandardOutput) {
    WriteText(streams.err, summary, "standard error");
  } else {
    WriteText(streams.out, summary);
  }
  std::vector<std::pair<TOutputFile*, QByteArray>> files;
  for (std::size_t r = 0; r < csv_.size(); ++r) {
    if (csv_[r].file)
      files.emplace_back(csv_[r].file.get(), QByteArray::fromStdString(csvTexts[r]));
  }
  if (json_.file) files.emplace_back(json_.file.get(), jsonText);
  for (std::size_t r = 0; r < pictures_.size(); ++r) {
    files.emplace_back(pictures_[r].file.get(), pngs[r]);
  }
  CommitAll(files);
}

}  // namespace trellion
