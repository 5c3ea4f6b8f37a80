/*
 * Checks who closes a file descriptor as its owner is moved, assigned over, closed by hand or
 * released. The tests keep the raw number aside and ask the system whether it is still open.
 */
#include "platform/descriptor/unique_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace kelvaro::platform {
namespace {

// F_GETFD changes nothing and fails on a closed number. The system hands freed numbers out again,
// so nothing may be opened between a close and the check for it.
bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueDescriptorTest, ClosesWhatItOwnsOnceAndOnlyThat) {
  int raw = -1;
  {
    UniqueDescriptor owned(OpenNull());
    raw = owned.get();
    ASSERT_TRUE(owned.valid());
    ASSERT_TRUE(IsOpen(raw));
    // Moved along, through a container that grows, it stays open.
    std::vector<UniqueDescriptor> held;
    held.push_back(std::move(owned));
    held.emplace_back();
    held.emplace_back(OpenNull());
    EXPECT_FALSE(owned.valid());
    EXPECT_TRUE(IsOpen(raw));
    UniqueDescriptor other(OpenNull());
    const int replaced = other.get();
    // Assigning must close the descriptor other held before and take over raw, which then closes
    // with other at the end of the block.
    other = std::move(held.front());
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_EQ(other.get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueDescriptorTest, CloseGivesItsResultAndReleaseGivesTheDescriptorUp) {
  UniqueDescriptor none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Close(), 0);
  UniqueDescriptor failed(-1);
  EXPECT_FALSE(failed.valid());

  UniqueDescriptor closed(OpenNull());
  const int raw = closed.get();
  EXPECT_EQ(closed.Close(), 0);
  EXPECT_FALSE(closed.valid());
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_EQ(closed.Close(), 0);  // nothing left to close

  int released = -1;
  {
    UniqueDescriptor given(OpenNull());
    released = given.Release();
  }
  EXPECT_TRUE(IsOpen(released));
  ::close(released);
}

}  // namespace
}  // namespace kelvaro::platform
