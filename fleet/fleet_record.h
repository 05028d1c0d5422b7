#pragma once

#include <QByteArray>
#include <array>
#include <optional>
#include <vector>

#include "fleet/fleet_row.h"

namespace trellion {

// The JSONL records of a fleet's runs, one line per run and figure, each the text QJsonDocument
// writes for the record as a compact object (members in order of key) with a line break. The
// members that come from the run are written once per run and those of a figure's key once per
// key, so that a record costs its numbers and a copy.
class TFleetRecordWriter {
 public:
  explicit TFleetRecordWriter(const TFigureTable& table) : table_(table) {}

  // Starts the records of `row`.
  void StartRow(const TFleetRow& row);
  // The record of the current row's `figure`, flagged at `outlier` (its distance from the group's
  // median as a fraction) or not flagged.
  const QByteArray& Record(const TRunFigure& figure, std::optional<double> outlier);

 private:
  // The record's members that are the figure's, in order of key.
  enum TFigureMember { Metric, Outlier, Part, Scope, Series, Unit, Value, FigureMembers };
  // A piece of the record: a member of the run's, or the place of one of the figure's.
  struct TPiece {
    QByteArray text;
    int figureMember = -1;
  };
  using TKeyTexts = std::array<QByteArray, FigureMembers>;

  const TKeyTexts& KeyTexts(int figure);

  const TFigureTable& table_;
  std::vector<TPiece> pieces_;                  // of the current row, in order of key
  std::vector<std::optional<TKeyTexts>> keys_;  // by figure; the members of its key
  QByteArray record_;
};

}  // namespace trellion
