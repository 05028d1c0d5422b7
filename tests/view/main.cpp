#include <gtest/gtest.h>

#include <QGuiApplication>

#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests, as the build does, needs no application.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The comparison chart's text needs a QGuiApplication; CTest runs it offscreen.
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
