#include "results/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "measure/file_descriptor.h"
#include "measure/system_error.h"
#include "results/quoted.h"
#include "results/results_csv.h"
#include "results/results_json.h"
#include "results/text.h"

namespace trellion {
namespace {

constexpr std::size_t ReadChunk = 65536;  // bytes per read

[[noreturn]] void FailToRead(const QString& path, int error) {
  ThrowSystemError(error, "cannot read " + InputName(path));
}

[[noreturn]] void Oversized(const QString& path, std::size_t limit) {
  throw std::runtime_error("cannot read " + InputName(path) + ": larger than " + SizeText(limit) +
                           ", the limit for an input");
}

std::string ReadFromPath(const QString& path, std::size_t limit) {
  const TFileDescriptor file(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) FailToRead(path, errno);
  // A regular file tells its size, so one that is too large is refused unread.
  struct stat status {};
  if (fstat(file.get(), &status) != 0) FailToRead(path, errno);
  if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > limit) {
    Oversized(path, limit);
  }
  std::string text;
  std::array<char, ReadChunk> buffer;
  for (;;) {
    const ssize_t count = read(file.get(), buffer.data(), buffer.size());
    if (count == 0) return text;
    if (count < 0) {
      if (errno == EINTR) continue;
      FailToRead(path, errno);
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
    if (text.size() > limit) Oversized(path, limit);
  }
}

std::string ReadFromStream(const QString& path, std::istream& in, std::size_t limit) {
  std::string text;
  std::array<char, ReadChunk> buffer;
  // Read through the buffer, so that one that throws on a failed read gives its reason.
  while (const std::streamsize count = in.rdbuf()->sgetn(buffer.data(), buffer.size())) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
    if (text.size() > limit) Oversized(path, limit);
  }
  return text;
}

TRunResults ParseResults(const QString& path, const std::string& input) {
  try {
    return LooksLikeJson(input) ? ReadResultsJson(input) : ReadResultsCsv(input);
  } catch (const TCsvError& error) {
    throw std::runtime_error(InputName(path) + ": " + error.what());
  } catch (const TJsonError& error) {
    throw std::runtime_error(InputName(path) + ": " + error.what());
  }
}

}  // namespace

std::string InputName(const QString& path) {
  return path == "-" ? "standard input" : Escaped(path.toStdString());
}

std::string ReadInputFile(const QString& path, std::istream& standardInput, std::size_t limit) {
  return path == "-" ? ReadFromStream(path, standardInput, limit) : ReadFromPath(path, limit);
}

std::vector<TRunResults> ReadRunsInput(const QString& path, std::istream& standardInput) {
  const std::string input = ReadInputFile(path, standardInput, MaxResultsInputBytes);
  try {
    if (LooksLikeJson(input)) return ReadRunsJson(input);
    return {ReadResultsCsv(input)};
  } catch (const TCsvError& error) {
    throw std::runtime_error(InputName(path) + ": " + error.what());
  } catch (const TJsonError& error) {
    throw std::runtime_error(InputName(path) + ": " + error.what());
  }
}

TRunResults ReadResultsFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  return ParseResults(absolute, ReadFromPath(absolute, MaxResultsInputBytes));
}

}  // namespace trellion
