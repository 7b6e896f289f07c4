// Child commands: started without a shell, statuses and captured output.
#include "child/command.h"
#include "support/testenv.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include <vector>

namespace glyfo::test {
namespace {

TEST(RunCommandTest, StatusesAndArguments) {
  TempDir dir;
  EXPECT_EQ(RunCommand({"true"}), 0);
  EXPECT_EQ(RunCommand({"sh", "-c", "exit 7"}), 7);
  errno = 0;
  EXPECT_EQ(RunCommand({"glyfo-no-such-program"}), -1);
  EXPECT_EQ(errno, ENOENT);
  // Words reach the program exactly: no shell splits, quotes or expands them.
  std::string output;
  std::vector<std::string> words = {"a;b", "$(touch " + (dir / "canary") + ")", "c d",
                                    "'q'", ""};
  std::vector<std::string> argv = {"printf", "[%s]"};
  argv.insert(argv.end(), words.begin(), words.end());
  EXPECT_EQ(RunCommandCapture(argv, &output), 0);
  EXPECT_EQ(output, "[a;b][$(touch " + (dir / "canary") + ")][c d]['q'][]");
  EXPECT_FALSE(Exists(dir / "canary"));
  // A child killed by a signal other than ours is a failure, not success.
  EXPECT_NE(RunCommand({"sh", "-c", "kill -USR1 $$"}), 0);
}

TEST(RunCommandTest, CaptureReadsAllOutput) {
  std::string output;
  EXPECT_EQ(
      RunCommandCapture({"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x"}, &output),
      0);
  EXPECT_EQ(output, std::string(200000, 'x'));
  // A descendant that keeps the pipe open does not hold the capture up.
  EXPECT_EQ(
      RunCommandCapture({"sh", "-c", "echo ok; sleep 5 2>/dev/null & exit 0"}, &output),
      0);
  EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace glyfo::test
