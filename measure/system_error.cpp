#include "measure/system_error.h"

#include <system_error>

namespace trellion {

void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace trellion
