// The environment stack: directory changes and descriptor redirections undone in order.
#include "fs/dirstack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/debugmask.h"
#include "support/inprocess.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

// getcwd with a null buffer and size 0 allocates a buffer of the right size, which must be
// released with free.
std::string Cwd() {
  char* cwd = getcwd(nullptr, 0);
  std::string dir = cwd;
  std::free(cwd);
  return dir;
}

class StackEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InitInProcess();
    start_ = Cwd();
  }
  // Popping whatever a test left on the stack returns the process to its start directory, so one
  // failing test can't shift the working directory of the tests after it.
  void TearDown() override {
    while (index_env > 0) popenv();
    EXPECT_EQ(Cwd(), start_);
  }
  test::TempDir dir_;
  std::string start_;
};

TEST_F(StackEnvTest, DirectoriesComeBackInOrder) {
  test::MakeDir(dir_ / "a/b");
  // Popping an empty stack does nothing and does not end the run.
  popd();  // empty stack: nothing happens
  pushd(dir_ / "a");
  pushd("b");
  EXPECT_EQ(Cwd(), dir_ / "a/b");
  // peek(0) gives the directory the first pushd left from, which is the test's start.
  EXPECT_EQ(peek(0), start_);
  popd();
  EXPECT_EQ(Cwd(), dir_ / "a");
  popd();
  EXPECT_EQ(index_env, 0);
}

// peek(0) still gives the start directory even though the bottom entry is a redirection, not a
// directory change.
TEST_F(StackEnvTest, PeekFindsTheStartBelowRedirections) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  push_fd({0, 1, fds[1]});  // a REDIRECT below the CHDIR
  pushd(dir_.path());
  pushd(dir_.path());
  EXPECT_EQ(peek(0), start_);
  // Three pops for the three pushes, so the pipe is no longer in use when both of its ends are
  // closed.
  popenv();
  popenv();
  popenv();
  close(fds[0]);
  close(fds[1]);
}

TEST_F(StackEnvTest, RedirectionReachesTheRightFiles) {
  std::string before_path = dir_ / "before", during_path = dir_ / "during";
  int before = open(before_path.c_str(), O_WRONLY | O_CREAT, 0644);
  int during = open(during_path.c_str(), O_WRONLY | O_CREAT, 0644);
  int saved_stdout = dup(1);
  dup2(before, 1);
  std::printf("buffered before\n");  // still in stdio's buffer at the push
  // The results below show that the push flushes stdout before redirecting: the pending line lands
  // in "before", not in "during".
  push_fd({0, during, 2});
  std::printf("written during\n");
  // The pop likewise flushes before it restores, which is why "written during" ends up in the
  // redirected file.
  pop_fd();
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  EXPECT_EQ(test::ReadFile(before_path), "buffered before\n");
  EXPECT_EQ(test::ReadFile(during_path), "written during\n");
  // The caller's descriptor stays open and usable.
  EXPECT_EQ(write(during, "x", 1), 1);
  close(before);
  close(during);
}

TEST_F(StackEnvTest, TracesSlotsAndDirectories) {
  test::MakeDir(dir_ / "x");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // A descriptor of the test's own for standard output, whatever number it gets.
  int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GT(out, 2);
  // Debug bit 1024 turns on tracing of stack operations to standard error for this scope.
  test::ScopedDebug debug(1024);
  testing::internal::CaptureStderr();
  pushd("x");
  popd();
  push_fd({0, out, 2});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "At 0, pushing from " + dir_.path() + " to x\nAt 0, popping " + dir_.path() +
                "\nAt 0, pushing fds 0 " + std::to_string(out) + " 2\n");
  testing::internal::CaptureStderr();
  pop_fd();
  std::string err = testing::internal::GetCapturedStderr();
  // Only the start of the pop trace is compared, through rfind at position 0; note that it uses
  // ';' where the push traces use ','.
  EXPECT_EQ(err.rfind("At 0; popping fds 0 ", 0), 0u) << err;
  close(out);
  ASSERT_EQ(chdir(start_.c_str()), 0);
}

// Each EXPECT_EXIT runs in a child process, so the directory changes and the exit don't reach the
// test process. 257 pushes of either kind are enough to overflow the stack.
TEST_F(StackEnvTest, OverflowAndBadPeekEndTheRun) {
  EXPECT_EXIT(
      {
        for (int i = 0; i < 257; ++i) pushd(".");
      },
      ::testing::ExitedWithCode(1), "stack overflow in pushd\n");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 257; ++i) push_fd({0, 1, 2});
      },
      ::testing::ExitedWithCode(1), "stack overflow in push_fd\n");
  // The stack is empty here, so level 0 is already out of range.
  EXPECT_EXIT(peek(0), ::testing::ExitedWithCode(1),
              "attempt to peek at invalid stack level 0\n");
  // A pushd to a directory that can't be entered ends the run with the path and the system's error
  // text.
  EXPECT_EXIT(pushd(dir_ / "missing"), ::testing::ExitedWithCode(1),
              "missing: No such file or directory\n");
}

}  // namespace
}  // namespace glyfo
