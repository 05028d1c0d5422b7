#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "measure/file_descriptor.h"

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

  // Content written as it is made, in place of Stage: Begin, then Append each piece, then End
  // once the content is whole, and PutInPlace. A regular file's pieces go to the temporary file, a
  // block at a time, so that the content is never held whole; a device's or FIFO's go into it as
  // they come (Begin opens it, and for a FIFO waits for a reader), since its writing cannot be
  // taken back anyway, and End closes it, so that its reader sees the end before the next output
  // begins. A failed write throws std::runtime_error, and the target then stays as it was where it
  // can.
  void Begin();
  void Append(std::string_view piece);
  void End();

 private:
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Fail() const;
  // Writes what Append holds to the temporary file or the device.
  void Flush();

  QString path_;
  bool direct_ = false;
  std::optional<QSaveFile> file_;  // from Stage or Begin on, for a target that is not direct
  TFileDescriptor device_;         // from Begin to End, for a direct target
  bool ended_ = false;             // End wrote the whole content
  QByteArray directContent_;
  QByteArray pending_;  // appended, not yet written
};

// Commits each file with its content so that a failure leaves every target as it was where it
// can: all temporary files are written before anything is put in place, and devices and FIFOs,
// whose writing cannot be taken back, are written before the renames. Throws std::runtime_error.
void CommitAll(const std::vector<std::pair<TOutputFile*, QByteArray>>& outputs);

// Puts each file in place, staged or begun, devices and FIFOs first, so that every write that
// cannot be taken back has succeeded before a rename. Throws std::runtime_error.
void PutAllInPlace(const std::vector<TOutputFile*>& files);

}  // namespace trellion
