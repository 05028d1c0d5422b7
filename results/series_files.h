#pragma once

#include <string>
#include <string_view>

#include "results/run_kind.h"

namespace trellion {

class TJsonField;

// How each form of series is written to and read from the report files; the table of run kinds
// names them, and the readers and writers reach them only through it.

void WritePatternSeriesJson(const TRunResults& results, QJsonObject& report);
void ReadPatternSeriesJson(const TJsonField& report, TRunResults& results);
void WriteJumpSeriesJson(const TRunResults& results, QJsonObject& report);
void ReadJumpSeriesJson(const TJsonField& report, TRunResults& results);
QJsonObject PatternStepJson(const TRunResults& results, int k, const TStep& step);
QJsonObject JumpStepJson(const TRunResults& results, int k, const TStep& step);
void InsertPatternStepsJson(const TRunResults& results, const TSeriesSteps& steps,
                            QJsonObject& report);
void InsertJumpStepsJson(const TRunResults& results, const TSeriesSteps& steps,
                         QJsonObject& report);

std::string WritePatternsCsv(const TRunResults& results);
TRunResults ReadPatternsCsv(std::string_view lines, bool withKernels);
std::string WriteJumpsCsv(const TRunResults& results);
TRunResults ReadJumpsCsv(std::string_view lines, bool withKernels);

}  // namespace trellion
