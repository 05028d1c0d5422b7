#pragma once

#include <string>

namespace trellion {

// Throws std::system_error for the errno value `error`, whose what() reads "<what>: <the
// system's reason>". Every failed system call leaves through here.
[[noreturn]] void ThrowSystemError(int error, const std::string& what);

}  // namespace trellion
