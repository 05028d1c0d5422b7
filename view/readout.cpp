#include "view/readout.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "measure/jump_chain.h"
#include "results/text.h"

namespace trellion {
namespace {

constexpr const char* RatioUnit = "ratio to the baseline";
constexpr QRgb BoxColor = 0xF0FFFFFF;
constexpr QRgb BoxBorderColor = 0xFF808080;
constexpr QRgb CursorColor = 0xFF303030;
constexpr QRgb TextColor = 0xFF202020;
constexpr QRgb FoldedTextColor = 0xFF606060;
constexpr int TextPixels = 12;
constexpr int PaddingPixels = 6;
constexpr int SwatchPixels = 10;
// The box's distance from the pointer, so that it does not hide what the pointer is on.
constexpr int OffsetPixels = 16;

// The index of the point nearest `log2Size`, on log2 size; the points are in order of size.
std::size_t NearestPoint(const std::vector<TChartPoint>& points, double log2Size) {
  const auto above = std::lower_bound(
      points.begin(), points.end(), log2Size,
      [](const TChartPoint& point, double log2) { return std::log2(point.size) < log2; });
  std::size_t nearest = std::min<std::size_t>(above - points.begin(), points.size() - 1);
  if (nearest > 0 && std::abs(std::log2(points[nearest - 1].size) - log2Size) <=
                         std::abs(std::log2(points[nearest].size) - log2Size)) {
    --nearest;
  }
  return nearest;
}

TReadoutRow RowOf(const TExplorerRun& run, const TExplorerLine& line, std::size_t point,
                  bool withRun, bool baseline) {
  const TRunResults& results = run.results;
  const TRunKind& kind = RunKindFor(results.kind);
  const std::size_t sample = line.samples[point];
  TReadoutRow row;
  const std::string series = kind.series.name(line.series);
  row.label = withRun ? run.label : series;
  row.color = line.color;
  const double ipc = SeriesIpc(results, line.series).at(sample);
  row.perTick = StatedRate(kind, ipc, 1);
  if (const std::optional<double> cyclesPerTick = CyclesPerTickOf(results)) {
    row.perCycle = StatedRate(kind, ipc, *cyclesPerTick);
    if (kind.series.rateForm == TRateForm::PerTick) {
      row.codeBytesPerCycle = ipc * Patterns[line.series].InstrLen / *cyclesPerTick;
    }
  }
  row.spread = line.spreads[point];
  if (baseline) {
    row.ratio = line.points[point].rate;
    row.verdict = RatesDiffer(*row.ratio, 1, row.spread, line.baselineSpreads[point])
                      ? "differs"
                      : "same within noise";
  }
  return row;
}

// Whether a line's sizes reach `log2Size`: from its first sample to its last.
bool Covers(const std::vector<TChartPoint>& points, double log2Size) {
  constexpr double Tolerance = 1e-9;
  return !points.empty() && log2Size >= std::log2(points.front().size) - Tolerance &&
         log2Size <= std::log2(points.back().size) + Tolerance;
}

// "run A: 3.95, 3.98, no sample, 0.99* instructions per tick; * passes disagree".
std::string ValuesText(const TReadoutRow& row, const std::string& unit) {
  const bool ratio = unit == RatioUnit;
  std::string text = row.label + ": ";
  bool noisy = false;
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    const TReadoutValue& value = row.values[i];
    if (i > 0) text += ", ";
    if (!value.sampled) {
      text += "no sample";
      continue;
    }
    text += ratio ? FormatFixed(value.drawn, 3) : FormatIpc(value.drawn);
    if (value.noisy) text += "*";
    noisy = noisy || value.noisy;
  }
  text += " " + unit;
  if (noisy) text += "; * passes disagree";
  return text;
}

// "1.23 per tick, 0.98 per cycle, 3.91 B/cycle, spread 0.4 %, ratio 1.023 differs"; a spread
// beyond the run's noise is flagged rather than given as a figure to read the rate by.
std::string RowText(const TReadoutRow& row, TRateForm form, const std::string& unit) {
  if (!row.values.empty()) return ValuesText(row, unit);
  if (!row.sampled) return row.label + ": no sample here";
  const bool jumps = form == TRateForm::PerJump;
  std::string text =
      row.label + ": " + FormatIpc(row.perTick) + (jumps ? " ticks per jump" : " per tick");
  if (row.perCycle) text += ", " + FormatIpc(*row.perCycle) + (jumps ? " cycles" : " per cycle");
  if (row.codeBytesPerCycle) text += ", " + FormatIpc(*row.codeBytesPerCycle) + " B/cycle";
  if (row.noisy) {
    text += "; passes disagree (" + FormatFixed(100 * row.spread, 0) + " % apart)";
  } else if (row.spread > 0) {
    text += ", spread " + FormatFixed(100 * row.spread, 1) + " %";
  }
  if (row.ratio) text += ", ratio " + FormatFixed(*row.ratio, 3) + " " + row.verdict;
  return text;
}

// "SUB reg,reg (2 bytes): 3.95 to 4.02 instructions per tick over 8 curves"
std::string FoldText(const TReadoutFold& fold, const std::string& unit) {
  const bool ratio = unit == RatioUnit;
  const auto value = [&](double v) { return ratio ? FormatFixed(v, 3) : FormatIpc(v); };
  std::string text = fold.label + ": " + value(fold.least);
  if (fold.curves > 1) text += " to " + value(fold.most);
  text += " " + unit;
  if (fold.curves > 1) text += " over " + std::to_string(fold.curves) + " curves";
  return text;
}

// The size of the sample of the panel's curves nearest `log2Pointer`, within the sizes shown;
// none where no curve has a sample there.
std::optional<double> SnappedSize(const TExplorerPanel& panel, const TSizeWindow& shown,
                                  double log2Pointer) {
  std::optional<double> snapped;
  for (const TExplorerLine& line : panel.lines) {
    const double size = line.points[NearestPoint(line.points, log2Pointer)].size;
    const double log2Size = std::log2(size);
    if (log2Size < shown.log2Lowest - 1e-9 || log2Size > shown.log2Highest + 1e-9) continue;
    if (!snapped ||
        std::abs(log2Size - log2Pointer) < std::abs(std::log2(*snapped) - log2Pointer)) {
      snapped = size;
    }
  }
  return snapped;
}

// Another panel's curves at `log2Size`, as one folded line.
TReadoutFold FoldOf(const TExplorerPanel& panel, double log2Size) {
  TReadoutFold fold{panel.title, 0, 0, 0};
  for (const TExplorerLine& line : panel.lines) {
    if (!Covers(line.points, log2Size)) continue;
    const double value = line.points[NearestPoint(line.points, log2Size)].rate;
    fold.least = fold.curves == 0 ? value : std::min(fold.least, value);
    fold.most = fold.curves == 0 ? value : std::max(fold.most, value);
    ++fold.curves;
  }
  return fold;
}

// Several runs' series in one panel: a row per run, in its colour, holding each of its series'
// values as drawn at `log2Size`, in the order the legend lists the series.
std::vector<TReadoutRow> RunRows(std::span<const TExplorerRun> runs, const TExplorerPanel& panel,
                                 double log2Size) {
  std::vector<TReadoutRow> rows;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    TReadoutRow row;
    row.label = runs[r].label;
    row.color = RunColors[r];
    for (const std::size_t k : panel.series) {
      const auto line = std::find_if(
          panel.lines.begin(), panel.lines.end(),
          [&](const TExplorerLine& each) { return each.run == r && each.series == int(k); });
      if (line == panel.lines.end()) continue;
      const std::size_t point = NearestPoint(line->points, log2Size);
      row.values.push_back(
          {Covers(line->points, log2Size), line->points[point].rate, line->apart.at(point)});
    }
    if (!row.values.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

QFont ReadoutFont(bool bold = false) {
  QFont font(ChartFontFamily);
  font.setPixelSize(TextPixels);
  font.setBold(bold);
  return font;
}

}  // namespace

std::string DrawnValueUnit(const TSeriesForm& form, const TExplorerView& view) {
  return view.baseline ? RatioUnit : form.rateName(view.unit);
}

std::string ReadoutSizeText(double size, const char* countNoun) {
  if (countNoun != nullptr) {
    const long long count = std::llround(size);
    std::string noun = countNoun;
    // "1 page": the nouns are plurals made with an s.
    if (count == 1 && !noun.empty() && noun.back() == 's') noun.pop_back();
    return GroupedCount(count) + " " + noun;
  }
  if (size < 1024) return GroupedCount(std::llround(size)) + " bytes";
  return ShortSize(std::llround(size));
}

std::optional<TReadout> ReadoutAt(std::span<const TExplorerRun> runs, const TExplorerView& view,
                                  const TExplorerPicture& picture, QPoint pointer) {
  const std::optional<std::size_t> plot = PlotAt(picture, pointer);
  if (!plot) return std::nullopt;
  const TExplorerLines& lines = picture.lines;
  const TExplorerPanel& panel = lines.panels.at(*plot);
  const std::optional<double> snappedSize =
      SnappedSize(panel, picture.plotShown.at(*plot), Log2SizeAt(picture, *plot, pointer.x()));
  if (!snappedSize) return std::nullopt;
  const std::optional<double> snapped = std::log2(*snappedSize);
  const TSeriesForm& form = RunKindFor(runs.front().results.kind).series;
  TReadout readout;
  readout.plot = *plot;
  readout.size = *snappedSize;
  readout.rateForm = form.rateForm;
  // Jump chains count jumps and the page chain pages: only panels that count alike share sizes.
  const auto unitOf = [&](const TExplorerPanel& shown) {
    return shown.series.empty() ? std::string() : form.sizeUnit(int(shown.series.front()));
  };
  const std::string unit = unitOf(panel);
  const bool counted = !panel.series.empty() && form.countAxis(int(panel.series.front()));
  readout.sizeText = ReadoutSizeText(readout.size, counted ? unit.c_str() : nullptr);
  // Every visible curve at that size, the pointed plot's first: the others share its size axis.
  std::vector<const TExplorerPanel*> shared{&panel};
  for (const TExplorerPanel& other : lines.panels) {
    if (&other != &panel && unitOf(other) == unit) shared.push_back(&other);
  }
  readout.foldedUnit = DrawnValueUnit(form, view);
  const bool withRun = runs.size() > 1;
  if (withRun && panel.series.size() > 1) {
    readout.rows = RunRows(runs, panel, *snapped);
  } else {
    for (const TExplorerLine& line : panel.lines) {
      const std::size_t point = NearestPoint(line.points, *snapped);
      TReadoutRow row = RowOf(runs[line.run], line, point, withRun, view.baseline.has_value());
      row.sampled = Covers(line.points, *snapped);
      row.noisy = line.apart.at(point);
      readout.rows.push_back(std::move(row));
    }
  }
  for (const TExplorerPanel* other : shared) {
    if (other == &panel) continue;
    const TReadoutFold fold = FoldOf(*other, *snapped);
    if (fold.curves > 0) readout.folded.push_back(fold);
  }
  return readout;
}

std::vector<std::string> ReadoutLines(const TReadout& readout) {
  std::vector<std::string> lines{readout.sizeText};
  for (const TReadoutRow& row : readout.rows) {
    lines.push_back(RowText(row, readout.rateForm, readout.foldedUnit));
  }
  for (const TReadoutFold& fold : readout.folded) {
    lines.push_back(FoldText(fold, readout.foldedUnit));
  }
  return lines;
}

void DrawReadout(QImage& image, const TExplorerPicture& picture, const TReadout& readout,
                 QPoint pointer) {
  const QRect plot = picture.plots.at(readout.plot);
  QPainter painter(&image);
  const int x = ColumnOf(picture, readout.plot, std::log2(readout.size));
  painter.setPen(QColor::fromRgb(CursorColor));
  painter.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);

  const QFont font = ReadoutFont();
  const QFont heading = ReadoutFont(true);
  const QFontMetrics metrics(font, &image);
  const QFontMetrics headingMetrics(heading, &image);
  // The rows after the heading, with a swatch each; then the folded plots, indented alike.
  std::vector<QString> texts;
  int width = headingMetrics.horizontalAdvance(QString::fromStdString(readout.sizeText));
  const std::vector<std::string> lines = ReadoutLines(readout);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    texts.push_back(QString::fromStdString(lines[i]));
    width = std::max(width, SwatchPixels + PaddingPixels + metrics.horizontalAdvance(texts.back()));
  }
  const int lineHeight = metrics.height();
  const QSize box(
      width + 2 * PaddingPixels,
      headingMetrics.height() + lineHeight * static_cast<int>(texts.size()) + 2 * PaddingPixels);
  // Right of the pointer where it fits, else left of it; within the image either way.
  int left = pointer.x() + OffsetPixels;
  if (left + box.width() > image.width()) left = pointer.x() - OffsetPixels - box.width();
  left = std::clamp(left, 0, std::max(0, image.width() - box.width()));
  const int top =
      std::clamp(pointer.y() + OffsetPixels, 0, std::max(0, image.height() - box.height()));
  const QRect area(QPoint(left, top), box);
  painter.fillRect(area, QColor::fromRgba(BoxColor));
  painter.setPen(QColor::fromRgb(BoxBorderColor));
  painter.drawRect(area.adjusted(0, 0, -1, -1));

  painter.setPen(QColor::fromRgb(TextColor));
  painter.setFont(heading);
  int y = top + PaddingPixels;
  painter.drawText(QRect(left + PaddingPixels, y, width, headingMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(readout.sizeText));
  y += headingMetrics.height();
  painter.setFont(font);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool row = i < readout.rows.size();
    const int swatchTop = y + (lineHeight - SwatchPixels) / 2;
    if (row) {
      painter.fillRect(QRect(left + PaddingPixels, swatchTop, SwatchPixels, SwatchPixels),
                       QColor::fromRgb(readout.rows[i].color));
    }
    painter.setPen(QColor::fromRgb(row ? TextColor : FoldedTextColor));
    painter.drawText(QRect(left + PaddingPixels + SwatchPixels + PaddingPixels, y,
                           width - SwatchPixels - PaddingPixels, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    y += lineHeight;
  }
}

}  // namespace trellion
