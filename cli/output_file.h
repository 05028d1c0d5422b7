#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace trellion {

// A file that appears whole or not at all. It is written to a temporary file in the target's
// folder and renamed over the target by Commit; until then, and if Commit is never reached,
// the target stays as it was.
class TOutputFile {
 public:
  // Throws std::runtime_error if the file cannot be created there.
  explicit TOutputFile(const QString& path);
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Writes `content` as the whole file and puts it in place. Throws std::runtime_error.
  void Commit(const QByteArray& content);

 private:
  QSaveFile file_;
};

}  // namespace trellion
