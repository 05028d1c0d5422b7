#include "ui/run_files.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "analysis/analysis.h"
#include "measure/run.h"
#include "reports/report_json.h"
#include "reports/report_text.h"
#include "results/input_file.h"
#include "results/output_file.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "results/run_kind.h"
#include "view/png_export.h"

namespace trellion {
namespace {

// Where the window cannot show `run` as its own, why; else empty. A sweep's or a partial run's
// picture would look like one of the window's runs and mislead, so they are not drawn at all.
std::string WhyNotAWindowRun(const TRunResults& run) {
  if (const auto refusal = RunKindFor(run.kind).windowRefusal) return refusal(run);
  if (!IsMemorySize(run.memSize)) {
    return "its memory size is " + std::to_string(run.memSize) +
           " bytes, while the window's memory size is " + MemorySizeRule() + ".";
  }
  const auto measured = std::count(run.measured.begin(), run.measured.end(), true);
  if (measured < PatternCount) {
    return "it holds " + std::to_string(measured) + " of the " + std::to_string(PatternCount) +
           " patterns, while the window draws only runs of all of them. trellion-cli render "
           "draws it.";
  }
  return {};
}

bool EndsWith(const QString& path, const char* extension) {
  return path.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

}  // namespace

TRunResults WindowRun(TRunResults run, const QString& path) {
  const std::string why = WhyNotAWindowRun(run);
  if (!why.empty()) {
    throw std::runtime_error("cannot open " + InputName(QFileInfo(path).absoluteFilePath()) + ": " +
                             why);
  }
  return run;
}

void SaveRun(const TRunResults& run, const QString& path) {
  const bool csv = EndsWith(path, ".csv");
  if (!csv && !run.context) {
    throw std::runtime_error(
        "cannot save " + InputName(path) +
        " as a run report: the run was opened from a CSV file, which records nothing of the "
        "machine that measured it. A name ending in .csv saves it as CSV.");
  }
  TOutputFile file(path);
  file.Commit(csv ? QByteArray::fromStdString(WriteResultsCsv(run))
                  : WriteResultsJson(run, AnalyseRun(run)));
}

void SavePicture(const QImage& picture, const QString& path) {
  TOutputFile file(path);
  file.Commit(EncodePng(picture));
}

QStringList DraggedResultsFiles(const QMimeData* mime) {
  QStringList paths;
  for (const QUrl& url : mime->urls()) {
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!url.isLocalFile() || (suffix != QLatin1String("json") && suffix != QLatin1String("csv"))) {
      return {};
    }
    paths << path;
  }
  return paths;
}

QString OpenedRunCaption(const TRunResults& run, const QString& fileName) {
  QString caption = QStringLiteral("Trellion");
  if (KernelFormLabels(run) != Ia32Kernels.label) {
    caption += QStringLiteral(" (%1)").arg(QString::fromStdString(KernelsOfRun(run)));
  }
  return caption + QStringLiteral(" \u2014 ") + fileName;
}

}  // namespace trellion
