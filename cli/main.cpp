#include <unistd.h>
#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "cli/offscreen_application.h"
#include "cli/standard_streams.h"
#include "measure/executable_memory.h"

int main(int argc, char* argv[]) {
  trellion::RefuseWritableExecutableMemory();
  // Before anything opens a file that could take a closed stream's number.
  try {
    trellion::PrepareStandardStreams();
  } catch (const std::exception& error) {
    std::cerr << "trellion-cli: " << error.what() << '\n';
    return trellion::ExitFailure;
  }
  const auto application = trellion::StartOffscreenApplication(argc, argv);
  // Standard input and output straight on their descriptors, so that a failed read or write
  // reports the system's reason.
  trellion::TDescriptorInput input(STDIN_FILENO, "standard input");
  trellion::TDescriptorOutput output(STDOUT_FILENO, "standard output");
  std::istream in(&input);
  std::ostream out(&output);
  const trellion::TCliStreams streams{in, out, std::cerr, isatty(STDERR_FILENO) == 1, STDIN_FILENO};
  return trellion::RunCli(QCoreApplication::arguments(), streams);
}
