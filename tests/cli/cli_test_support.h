#pragma once

#include <spawn.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/kernel_form.h"
#include "measure/patterns.h"
#include "measure/sweep.h"
#include "tests/results/results_fixtures.h"

namespace trellion {

// Stands in for MeasurePass: a deterministic series on the body sizes of the sweep, rising
// steeper from the middle sample on.
void SyntheticPass(const TKernelForm& form, const TInstrPattern& pattern, const TSweep& sweep,
                   TTickSeries& T);

struct TProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// RunCli as main() calls it, in this process: `arguments` after the program's name, `input` on
// standard input.
TProcessResult RunCliInProcess(const QStringList& arguments, const std::string& input = "");

// What a standard stream of the started program is joined to.
enum class TStreamEnd {
  Captured,    // a file: `input` for standard input; read back for standard output
  Closed,      // no descriptor at all
  Folder,      // standard input only: a folder, which cannot be read
  Full,        // standard output only: /dev/full, where every write fails
  BrokenPipe,  // standard output only: a pipe that nobody reads
};

struct TProcessStreams {
  TStreamEnd in = TStreamEnd::Captured;
  TStreamEnd out = TStreamEnd::Captured;
  std::string inFile = "";  // a Captured standard input reads this file, if given, not `input`
};

// Spawn attributes under which a child starts with SIGINT's default disposition, whatever this
// process inherited: a background job of a non-interactive shell, as some CI runners start the
// suite, ignores SIGINT, and a child would inherit that.
class TDefaultInterrupt {
 public:
  TDefaultInterrupt();
  ~TDefaultInterrupt();
  TDefaultInterrupt(const TDefaultInterrupt&) = delete;
  TDefaultInterrupt& operator=(const TDefaultInterrupt&) = delete;
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Runs the built trellion-cli with `arguments` and `input` on its standard input.
TProcessResult RunExecutable(const std::vector<std::string>& arguments,
                             const std::string& input = "", TProcessStreams streams = {});

// Makes `path` a device like /dev/full, where every write fails for want of space, so that a test
// writing to it cannot replace the real one: a device node of its own where this process may
// make one, else a symbolic link to /dev/full, which a process that may not write /dev cannot
// replace either. Throws std::runtime_error where neither is safe.
void MakeFullDevice(const std::filesystem::path& path);

// Names of the entries in `folder`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder);

inline std::filesystem::path Path(const QString& folder) {
  return folder.toStdString();
}

}  // namespace trellion
