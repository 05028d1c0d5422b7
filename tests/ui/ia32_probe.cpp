// Exits with 0 when this system runs 32-bit code and 1 when it cannot.
#include "measure/executable_memory.h"
#include "measure/ia32_gate.h"

int main() {
  trellion::RefuseWritableExecutableMemory();
  return trellion::Ia32Supported() ? 0 : 1;
}
