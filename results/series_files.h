#pragma once

#include <string>
#include <string_view>

#include "results/run_results.h"

class QJsonObject;

namespace trellion {

class TJsonField;

// How each form of series is written to and read from the report files; the table of run kinds
// names them, and the readers and writers reach them only through it.

void WritePatternSeriesJson(const TRunResults& results, QJsonObject& report);
void ReadPatternSeriesJson(const TJsonField& report, TRunResults& results);
void WriteJumpSeriesJson(const TRunResults& results, QJsonObject& report);
void ReadJumpSeriesJson(const TJsonField& report, TRunResults& results);

std::string WritePatternsCsv(const TRunResults& results);
TRunResults ReadPatternsCsv(std::string_view lines, bool withKernels);
std::string WriteJumpsCsv(const TRunResults& results);
TRunResults ReadJumpsCsv(std::string_view lines, bool withKernels);

}  // namespace trellion
