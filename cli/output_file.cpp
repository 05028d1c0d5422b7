#include "cli/output_file.h"

#include <stdexcept>

namespace trellion {
namespace {

[[noreturn]] void Fail(const QSaveFile& file) {
  throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " +
                           file.errorString().toStdString());
}

}  // namespace

TOutputFile::TOutputFile(const QString& path) : file_(path) {
  if (!file_.open(QIODevice::WriteOnly)) Fail(file_);
}

void TOutputFile::Commit(const QByteArray& content) {
  if (file_.write(content) != content.size() || !file_.commit()) Fail(file_);
}

}  // namespace trellion
