#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace trellion {

// The lines of /proc/self/maps whose mapping is writable and executable at once. Throws
// std::runtime_error where the file lists nothing, so that an unreadable one cannot pass.
inline std::vector<std::string> WritableExecutableMappings() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  std::string line;
  int lines = 0;
  while (std::getline(maps, line)) {
    ++lines;
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    if (permissions.size() >= 3 && permissions[1] == 'w' && permissions[2] == 'x') {
      found.push_back(line);
    }
  }
  if (lines == 0) throw std::runtime_error("/proc/self/maps lists nothing");
  return found;
}

}  // namespace trellion
