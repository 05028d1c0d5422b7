#include "cli_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "measure/kernel.h"

extern char** environ;

namespace trellion {

void SyntheticPass(const TKernelForm&, const std::uint8_t* Code, std::int32_t InstrLen,
                   std::int32_t, TTickSeries& T) {
  const int step = kernelStep(MemSize);
  const int bend = sampleBodySize(step, InstrLen, 256);
  for (int i = 0; i < SampleCount; ++i) {
    const int body = sampleBodySize(step, InstrLen, i);
    T[i] = static_cast<std::uint32_t>(50 + Code[0] % 7 + body + 3 * std::max(body - bend, 0));
  }
}

TSavedResults TwoPatternResults() {
  TSavedResults results;
  results.memSize = 4096;
  for (int k : {0, 2}) {
    results.measured[k] = true;
    for (int i = 0; i < SampleCount; ++i) results.rows[k][i] = 100 + 7 * i + 1000 * k;
  }
  return results;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

TProcessResult RunExecutable(const std::vector<std::string>& arguments, const std::string& input) {
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the process's streams");
  const std::string in = folder.filePath("in").toStdString();
  const std::string out = folder.filePath("out").toStdString();
  const std::string err = folder.filePath("err").toStdString();
  WriteFile(in, input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{TRELLION_CLI_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, TRELLION_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " TRELLION_CLI_PATH);
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("lost " TRELLION_CLI_PATH);

  TProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace trellion
