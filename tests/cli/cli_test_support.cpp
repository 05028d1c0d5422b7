#include "cli_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "cli/commands.h"
#include "measure/kernel.h"

extern char** environ;

namespace trellion {

TProcessResult RunCliInProcess(const QStringList& arguments, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out, err;
  TProcessResult result;
  result.exitCode = RunCli(QStringList{"trellion-cli"} + arguments, {in, out, err});
  result.out = out.str();
  result.err = err.str();
  return result;
}

}  // namespace trellion

namespace trellion {

void SyntheticPass(const TKernelForm&, const TInstrPattern& pattern, const TSweep& sweep,
                   TTickSeries& T) {
  const int bend = sweep.empty() ? 0 : sweep[sweep.size() / 2].bodyBytes;
  T.resize(sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const int body = sweep[i].bodyBytes;
    T[i] =
        static_cast<std::uint32_t>(50 + pattern.Code[0] % 7 + body + 3 * std::max(body - bend, 0));
  }
}

TDefaultInterrupt::TDefaultInterrupt() {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  if (posix_spawnattr_init(&attributes_) != 0 ||
      posix_spawnattr_setsigdefault(&attributes_, &defaults) != 0 ||
      posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF) != 0) {
    throw std::runtime_error("cannot set the spawned process's signals");
  }
}

TDefaultInterrupt::~TDefaultInterrupt() {
  posix_spawnattr_destroy(&attributes_);
}

TProcessResult RunExecutable(const std::vector<std::string>& arguments, const std::string& input,
                             TProcessStreams streams) {
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the process's streams");
  const std::string in = folder.filePath("in").toStdString();
  const std::string out = folder.filePath("out").toStdString();
  const std::string err = folder.filePath("err").toStdString();
  WriteFile(in, input);
  WriteFile(out, "");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (streams.in) {
    case TStreamEnd::Closed:
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
    case TStreamEnd::Folder:
      posix_spawn_file_actions_addopen(&actions, 0, folder.path().toUtf8().constData(),
                                       O_RDONLY | O_DIRECTORY, 0);
      break;
    default:
      posix_spawn_file_actions_addopen(
          &actions, 0, streams.inFile.empty() ? in.c_str() : streams.inFile.c_str(), O_RDONLY, 0);
  }
  int pipeEnds[2] = {-1, -1};
  switch (streams.out) {
    case TStreamEnd::Closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case TStreamEnd::Full:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case TStreamEnd::BrokenPipe:
      if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
      close(pipeEnds[0]);
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
      break;
    default:
      posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_TRUNC, 0);
  }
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
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " TRELLION_CLI_PATH);
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("lost " TRELLION_CLI_PATH);

  TProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

void MakeFullDevice(const std::filesystem::path& path) {
  struct stat full {};
  if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) {
    throw std::runtime_error("no /dev/full to copy");
  }
  struct statvfs folder {};
  const bool devicesOpen =
      statvfs(path.parent_path().c_str(), &folder) == 0 && (folder.f_flag & ST_NODEV) == 0;
  if (devicesOpen && mknod(path.c_str(), S_IFCHR | 0600, full.st_rdev) == 0) return;
  if (access("/dev", W_OK) == 0) {
    throw std::runtime_error("cannot make a full device at " + path.string() +
                             ", and a link to /dev/full would let a faulty write replace it");
  }
  std::filesystem::create_symlink("/dev/full", path);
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
