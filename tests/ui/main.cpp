#include <gtest/gtest.h>

#include "measure/executable_memory.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests, as the build does, must work without any window system.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  trellion::TApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
