#pragma once

#include <QStringList>
#include <filesystem>
#include <iosfwd>

#include "cli/cache_info.h"
#include "measure/kernel.h"
#include "measure/run.h"

namespace trellion {

// Exit statuses of trellion-cli.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;   // the command could not be carried out
constexpr int ExitBadUsage = 2;  // the command line asks for something this program does not do

struct TCliStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress may then rewrite its line
};

// Where a measure command gets its passes and its cache list; replaceable for tests.
struct TCliMachine {
  TPassFunction measurePass = MeasurePass;
  std::filesystem::path cacheFolder = Cpu0CacheFolder;
};

// Runs trellion-cli with `arguments` (arguments[0] is the program) and returns its exit status.
// Errors are reported on streams.err; nothing is thrown.
int RunCli(const QStringList& arguments, const TCliStreams& streams,
           const TCliMachine& machine = {});

}  // namespace trellion
