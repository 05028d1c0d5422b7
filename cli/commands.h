#pragma once

#include <QStringList>
#include <iosfwd>

#include "machine/measured_runs.h"

namespace trellion {

// Exit statuses of trellion-cli.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;    // the command could not be carried out
constexpr int ExitBadUsage = 2;   // the command line asks for something this program does not do
constexpr int ExitOffFigure = 3;  // check --strict: a structure lies off its published figure

struct TCliStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // progress may then rewrite its line
  int inDescriptor = -1;       // what `in` reads, where it reads a descriptor
};

// Where a measure command gets its passes and the machine it reports; replaceable for tests.
using TCliMachine = TRunMachine;

// Runs trellion-cli with `arguments` (arguments[0] is the program) and returns its exit status.
// Errors are reported on streams.err; nothing is thrown. The pictures of compare have text, which
// needs a QGuiApplication (StartOffscreenApplication).
int RunCli(const QStringList& arguments, const TCliStreams& streams,
           const TRunMachine& machine = {});

}  // namespace trellion
