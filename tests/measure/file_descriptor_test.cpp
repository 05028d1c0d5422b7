#include "measure/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <utility>

#include "measure/system_error.h"

namespace trellion {
namespace {

// A fresh descriptor that needs no file system, so the test also runs in a bare emulated machine.
int OpenDescriptor() {
  const int descriptor = memfd_create("descriptor-test", MFD_CLOEXEC);
  if (descriptor < 0) ThrowSystemError(errno, "cannot create a memory file");
  return descriptor;
}

bool IsOpen(int descriptor) {
  return fcntl(descriptor, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesWhatItOwnsWhenItGoes) {
  int number = -1;
  {
    const TFileDescriptor file(OpenDescriptor());
    number = file.get();
    EXPECT_TRUE(IsOpen(number));
  }
  EXPECT_FALSE(IsOpen(number));
}

TEST(FileDescriptor, AMoveHandsOverTheDescriptorWithoutClosingIt) {
  TFileDescriptor first(OpenDescriptor());
  const int number = first.get();
  {
    const TFileDescriptor second(std::move(first));
    EXPECT_EQ(second.get(), number);
    EXPECT_LT(first.get(), 0);
    first = TFileDescriptor();  // the moved-from owner goes, and must not take the descriptor along
    EXPECT_TRUE(IsOpen(number));
  }
  EXPECT_FALSE(IsOpen(number));
}

TEST(FileDescriptor, AssigningClosesTheOldDescriptorAtOnce) {
  TFileDescriptor kept(OpenDescriptor());
  const int old = kept.get();
  TFileDescriptor incoming(OpenDescriptor());
  const int taken = incoming.get();
  kept = std::move(incoming);
  EXPECT_FALSE(IsOpen(old));
  EXPECT_EQ(kept.get(), taken);
  EXPECT_TRUE(IsOpen(taken));

  TFileDescriptor& self = kept;
  kept = std::move(self);
  EXPECT_EQ(kept.get(), taken);
  EXPECT_TRUE(IsOpen(taken)) << "assigning an owner to itself closed its descriptor";
}

TEST(FileDescriptor, ReleaseLeavesTheDescriptorOpenForTheCaller) {
  int number = -1;
  {
    TFileDescriptor file(OpenDescriptor());
    number = file.release();
    EXPECT_LT(file.get(), 0);
  }
  EXPECT_TRUE(IsOpen(number));
  EXPECT_EQ(close(number), 0);
}

}  // namespace
}  // namespace trellion
