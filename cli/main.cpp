#include <unistd.h>
#include <iostream>

#include "cli/commands.h"
#include "cli/offscreen_application.h"

int main(int argc, char* argv[]) {
  const auto application = trellion::StartOffscreenApplication(argc, argv);
  const trellion::TCliStreams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  return trellion::RunCli(QCoreApplication::arguments(), streams);
}
