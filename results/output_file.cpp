#include "results/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>

#include "measure/file_descriptor.h"
#include "measure/system_error.h"
#include "results/quoted.h"

namespace trellion {
namespace {

// How much Append gathers before it writes: a few writes per megabyte, and little held.
constexpr qsizetype AppendBlockBytes = 256 * 1024;

// Writes all of `content` to `file`; 0, or the errno of the write that failed.
int WriteAll(int file, const QByteArray& content) {
  for (qsizetype written = 0; written < content.size();) {
    const ssize_t count =
        write(file, content.constData() + written, static_cast<size_t>(content.size() - written));
    if (count >= 0) {
      written += count;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

TOutputFile::TOutputFile(const QString& path) : path_(path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat status {};
  const bool exists = stat(native.constData(), &status) == 0;
  // Renaming over a device or FIFO would replace it with a regular file.
  if (exists && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) Fail(EISDIR);
    if (S_ISSOCK(status.st_mode)) {
      throw std::runtime_error("cannot write " + Escaped(path.toStdString()) + ": it is a socket");
    }
    // Opening a FIFO waits for its reader, so it is opened only to write; this at least finds
    // a target that cannot be written before the work begins.
    if (faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) Fail(errno);
    direct_ = true;
    return;
  }
  // Nothing is created before Commit, so a run that a signal ends leaves nothing behind; a
  // target that cannot be written still fails here, before the work begins.
  const QByteArray checked = exists ? native : QFile::encodeName(QFileInfo(path).absolutePath());
  if (faccessat(AT_FDCWD, checked.constData(), exists ? W_OK : W_OK | X_OK, AT_EACCESS) != 0) {
    Fail(errno);
  }
}

void TOutputFile::Stage(const QByteArray& content) {
  if (Direct()) {
    directContent_ = content;
    return;
  }
  Begin();
  // Written past Qt, which loses the system's reason when a write stops short, as on a full disk.
  if (const int error = WriteAll(file_->handle(), content)) Fail(error);
}

void TOutputFile::Begin() {
  if (Direct()) {
    device_ = TFileDescriptor(
        open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (device_.get() < 0) Fail(errno);
    return;
  }
  file_.emplace(path_);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail();
}

void TOutputFile::Append(std::string_view piece) {
  if (!file_ && device_.get() < 0) {
    throw std::logic_error("TOutputFile::Append before Begin");
  }
  pending_.append(piece.data(), static_cast<qsizetype>(piece.size()));
  if (pending_.size() >= AppendBlockBytes) Flush();
}

void TOutputFile::Flush() {
  const int error = WriteAll(device_.get() >= 0 ? device_.get() : file_->handle(), pending_);
  pending_.resize(0);
  if (error) Fail(error);
}

void TOutputFile::End() {
  if (!pending_.isEmpty()) Flush();
  ended_ = true;
  // close() may be the first to report a failed write, so its result counts.
  if (device_.get() >= 0 && close(device_.release()) != 0 && errno != EINTR) Fail(errno);
}

void TOutputFile::PutInPlace() {
  if (!Direct()) {
    if (!file_->commit()) Fail();
    return;
  }
  if (ended_) return;
  TFileDescriptor target(
      open(QFile::encodeName(path_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (target.get() < 0) Fail(errno);
  if (const int error = WriteAll(target.get(), directContent_)) Fail(error);
  if (close(target.release()) != 0 && errno != EINTR) Fail(errno);
}

void TOutputFile::Fail(int error) const {
  ThrowSystemError(error, "cannot write " + Escaped(path_.toStdString()));
}

void TOutputFile::Fail() const {
  throw std::runtime_error("cannot write " + Escaped(path_.toStdString()) + ": " +
                           Escaped(file_->errorString().toStdString()));
}

void CommitAll(const std::vector<std::pair<TOutputFile*, QByteArray>>& outputs) {
  std::vector<TOutputFile*> files;
  for (const auto& [file, content] : outputs) {
    file->Stage(content);
    files.push_back(file);
  }
  PutAllInPlace(files);
}

void PutAllInPlace(const std::vector<TOutputFile*>& files) {
  for (const bool direct : {true, false}) {
    for (TOutputFile* file : files) {
      if (file->Direct() == direct) file->PutInPlace();
    }
  }
}

}  // namespace trellion
