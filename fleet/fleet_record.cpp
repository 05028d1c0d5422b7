#include "fleet/fleet_record.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace trellion {
namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QJsonValue TextOrNull(const std::string& text) {
  return text.empty() ? QJsonValue() : QJsonValue(Text(text));
}

QJsonObject PairsObject(const TTextPairs& pairs) {
  QJsonObject object;
  for (const auto& [key, value] : pairs) object.insert(Text(key), Text(value));
  return object;
}

QJsonObject RowLabels(const TFleetRow& row) {
  QJsonObject labels{{"host", Text(row.host)},
                     {"processor", Text(row.processor)},
                     {"processor_id", TextOrNull(row.processorId)},
                     {"core_kind", TextOrNull(row.coreKind)},
                     {"kernels", Text(row.kernels)},
                     {"run_kind", Text(row.runKind)},
                     {"date", Text(row.date)},
                     {"steadiness", Text(row.steadiness)},
                     {"file", Text(row.file)},
                     {"scheduler", PairsObject(row.scheduler)},
                     {"labels", PairsObject(row.labels)}};
  for (const auto& [key, value] : row.provenance) labels.insert(Text(key), Text(value));
  return labels;
}

// `"key":value` as QJsonDocument writes the member in a compact object.
QByteArray MemberText(const QString& key, const QJsonValue& value) {
  const QByteArray object = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
  return object.mid(1, object.size() - 2);
}

// A number as QJsonDocument writes it: a double that is a whole number within 64 bits as that
// whole number ("1000000", not "1e+06"), any other in its shortest form, and one that is not
// finite as null.
QByteArray NumberText(double value) {
  if (!std::isfinite(value)) return "null";
  // 2^63, the first double past the 64-bit integers.
  constexpr double IntegerEnd = 9223372036854775808.0;
  if (value == std::trunc(value) && value >= -IntegerEnd && value < IntegerEnd) {
    return QByteArray::number(static_cast<qint64>(value));
  }
  return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

void TFleetRecordWriter::StartRow(const TFleetRow& row) {
  const char* const figureKeys[FigureMembers] = {"metric", "outlier", "part", "scope",
                                                 "series", "unit",    "value"};
  std::vector<std::pair<QString, TPiece>> pieces;
  const QJsonObject labels = RowLabels(row);
  for (auto it = labels.begin(); it != labels.end(); ++it) {
    pieces.push_back({it.key(), {MemberText(it.key(), it.value())}});
  }
  for (int m = 0; m < FigureMembers; ++m) pieces.push_back({figureKeys[m], {{}, m}});
  // The order QJsonObject keeps its keys in.
  std::sort(pieces.begin(), pieces.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  pieces_.clear();
  for (auto& [key, piece] : pieces) pieces_.push_back(std::move(piece));
}

const TFleetRecordWriter::TKeyTexts& TFleetRecordWriter::KeyTexts(int figure) {
  if (keys_.size() <= static_cast<std::size_t>(figure)) keys_.resize(figure + 1);
  std::optional<TKeyTexts>& texts = keys_[static_cast<std::size_t>(figure)];
  if (!texts) {
    const TFigureKey& key = table_.Key(figure);
    texts.emplace();
    (*texts)[Metric] = MemberText("metric", Text(FigureName(key)));
    (*texts)[Part] = MemberText("part", TextOrNull(key.part));
    (*texts)[Scope] = MemberText("scope", Text(key.scope));
    (*texts)[Series] = MemberText("series", Text(key.series));
    (*texts)[Unit] = MemberText("unit", Text(key.unit));
  }
  return *texts;
}

const QByteArray& TFleetRecordWriter::Record(const TRunFigure& figure,
                                             std::optional<double> outlier) {
  const TKeyTexts& key = KeyTexts(figure.figure);
  const QByteArray value = "\"value\":" + NumberText(figure.value);
  const QByteArray flagged = "\"outlier\":" + (outlier ? NumberText(*outlier) : "null");
  record_ = "{";
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (i > 0) record_ += ',';
    const TPiece& piece = pieces_[i];
    record_ += piece.figureMember < 0          ? piece.text
               : piece.figureMember == Value   ? value
               : piece.figureMember == Outlier ? flagged
                                               : key[piece.figureMember];
  }
  record_ += "}\n";
  return record_;
}

}  // namespace trellion
