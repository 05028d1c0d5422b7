// The start of the test programs that need no application object: the kernel refuses them
// writable-and-executable memory, as it does the programs they test.
#include <gtest/gtest.h>

#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
