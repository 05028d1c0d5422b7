#include <gtest/gtest.h>

#include "cli/offscreen_application.h"
#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests, as the build does, needs no application.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // As in trellion-cli: compare draws its chart's text.
  const auto application = trellion::StartOffscreenApplication(argc, argv);
  return RUN_ALL_TESTS();
}
