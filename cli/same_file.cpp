#include "cli/same_file.h"

#include <sys/stat.h>

#include <QFile>
#include <stdexcept>

#include "results/quoted.h"

namespace trellion {
namespace {

bool RegularFile(const QString& path, struct stat& status) {
  return stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void RefuseOverwritingInput(const QString& outputPath, const QString& inputPath) {
  if (inputPath == "-") return;
  struct stat output {
  }, input{};
  if (RegularFile(outputPath, output) && RegularFile(inputPath, input) &&
      output.st_dev == input.st_dev && output.st_ino == input.st_ino) {
    const std::string name = Escaped(outputPath.toStdString());
    throw std::runtime_error("cannot write " + name + ": it is the input file" +
                             (outputPath == inputPath
                                  ? std::string()
                                  : " " + Escaped(inputPath.toStdString()) + " by another name"));
  }
}

}  // namespace trellion
