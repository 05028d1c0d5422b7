// Runs the measurement tests as the init process of a virtual machine under full-system
// emulation, where 32-bit code runs even if the host cannot run it. Timing there follows the
// emulator, not the code, so tests that judge counts or clock rates are left out.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>

#include <cstdio>

#include "measure/executable_memory.h"

int main(int argc, char** argv) {
  trellion::RefuseWritableExecutableMemory();
  mount("proc", "/proc", "proc", 0, nullptr);
  // Death tests keep the child's output in a file there.
  mkdir("/tmp", 01777);
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(color, "no");
  GTEST_FLAG_SET(
      filter,
      "-RealKernels.CountsGrowWithTheBody:BranchKernelRuns.CountsGrowWithTheCount:RealClock.*");
  const int failed = RUN_ALL_TESTS();
  std::printf(failed ? "EMULATED TESTS FAILED\n" : "EMULATED TESTS PASSED\n");
  std::fflush(stdout);
  reboot(RB_POWER_OFF);
  return failed;
}
