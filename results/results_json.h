#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_results.h"

namespace trellion {

// Input that is not such a report. what() says where: the parser's offset, or the field's path
// as in "patterns[3].ticks[17]".
class TJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a run report as WriteResultsJson (reports/report_json.h) writes it, checking every field
// the results are made of against the run it claims to come from, and that it holds at least one
// pattern; the steps are found anew, and the onset, end and deviation a step states are held to its
// series. Throws TJsonError, with the input it quotes made safe to print. A report of several runs
// is refused.
TRunResults ReadResultsJson(std::string_view text);
// Reads what WriteRunsJson wrote, as ReadResultsJson reads each run: one run or several.
std::vector<TRunResults> ReadRunsJson(std::string_view text);

// Whether `text` reads as JSON rather than CSV: its first character other than white space (and
// a UTF-8 byte-order mark, which the reader skips too) opens an object or an array.
bool LooksLikeJson(std::string_view text);

}  // namespace trellion
