#include "cli/same_file.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "results/quoted.h"

namespace trellion {
namespace {

bool RegularFile(const QString& path, struct stat& status) {
  return stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// A file that does not exist yet, named by its folder's one true path and its own name.
QString NewFileName(const QString& path) {
  const QFileInfo file(path);
  const QString folder = file.absoluteDir().canonicalPath();
  return (folder.isEmpty() ? file.absolutePath() : folder) + "/" + file.fileName();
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

void RefuseOverwritingStandardInput(const QString& outputPath, int inputDescriptor) {
  struct stat output {
  }, input{};
  if (RegularFile(outputPath, output) && fstat(inputDescriptor, &input) == 0 &&
      S_ISREG(input.st_mode) && output.st_dev == input.st_dev && output.st_ino == input.st_ino) {
    throw std::runtime_error("cannot write " + Escaped(outputPath.toStdString()) +
                             ": it is the file on standard input");
  }
}

bool SameFile(const QString& first, const QString& second) {
  struct stat a {
  }, b{};
  const bool firstExists = stat(QFile::encodeName(first).constData(), &a) == 0;
  const bool secondExists = stat(QFile::encodeName(second).constData(), &b) == 0;
  if (firstExists || secondExists) {
    return firstExists && secondExists && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }
  return NewFileName(first) == NewFileName(second);
}

}  // namespace trellion
