#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace trellion {

// A file that appears whole or not at all. A regular file, or a new one, is written to a
// temporary file in the target's folder and renamed over the target by Commit; until then, and
// if Commit is never reached, the target stays as it was and nothing else is created. A device or
// FIFO cannot be replaced that way: it is written directly, in one go, by Commit, which for a FIFO
// waits for a reader. A folder or socket is refused.
class TOutputFile {
 public:
  // Throws std::runtime_error if the target cannot be written.
  explicit TOutputFile(const QString& path);
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Writes `content` as the whole file and puts it in place. Throws std::runtime_error.
  void Commit(const QByteArray& content) {
    Stage(content);
    PutInPlace();
  }

  // The two halves of Commit. Stage writes the temporary file, or keeps the content of a device
  // or FIFO for PutInPlace, which writes that, or renames the temporary file over the target.
  void Stage(const QByteArray& content);
  void PutInPlace();
  // Whether the target is a device or FIFO, whose writing cannot be taken back.
  bool Direct() const { return direct_; }

 private:
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Fail() const;

  QString path_;
  bool direct_ = false;
  std::optional<QSaveFile> file_;  // from Stage on, for a target that is not direct
  QByteArray directContent_;
};

// Commits each file with its content so that a failure leaves every target as it was where it
// can: all temporary files are written before anything is put in place, and devices and FIFOs,
// whose writing cannot be taken back, are written before the renames. Throws std::runtime_error.
void CommitAll(const std::vector<std::pair<TOutputFile*, QByteArray>>& outputs);

}  // namespace trellion
