#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace trellion {

// What the desktop program's command line asks for.
struct TWindowArguments {
  bool explore = false;  // --explore: the explorer instead of the main window
  bool help = false;     // --help: print WindowUsageText() and end
  QStringList files;     // runs to open
};

// A command line the desktop program does not understand.
class TWindowUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads arguments[1...] (arguments[0] is the program), after Qt has taken its own options.
// Throws TWindowUsageError.
TWindowArguments ParseWindowArguments(const QStringList& arguments);

QString WindowUsageText();

}  // namespace trellion
