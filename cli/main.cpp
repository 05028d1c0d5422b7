#include <unistd.h>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char* argv[]) {
  // QtCore only: no display is needed, and the graph is drawn into an image.
  QCoreApplication application(argc, argv);
  const trellion::TCliStreams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  return trellion::RunCli(QCoreApplication::arguments(), streams);
}
