// Moving and copying files: rename, cross-device copy, and failures that keep the source.
#include "fs/move.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cli/program.h"
#include "process/progname.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo {
namespace {

using test::Exists;
using test::ListDir;
using test::ReadFile;
using test::ShmDir;
using test::TempDir;
using test::WriteFile;

// The i / 251 term shifts the pattern after every 251 bytes, so it does not repeat every 256 bytes
// and a block copied to the wrong place would not match.
std::string Bytes(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return data;
}

class MoveTest : public ::testing::Test {
 protected:
  // Sets the program name that starts the failure messages the tests expect.
  void SetUp() override { progname = "glyfopk"; }
  TempDir dir_;
  ShmDir shm_;
};

TEST_F(MoveTest, RenameKeepsModeAndTimeAndReplacesTheDestination) {
  std::string src = dir_ / "a.pk", dst = dir_ / "b.pk";
  WriteFile(src, "new", 0604);
  WriteFile(dst, "old");
  // Both times are set to 1000000 seconds, so the check below can tell whether the moved file kept
  // its modification time.
  struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  // MoveFile returns 1 on success.
  ASSERT_EQ(MoveFile(src, dst), 1);
  EXPECT_FALSE(Exists(src));
  EXPECT_EQ(ReadFile(dst), "new");
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_mtime, 1000000);
}

TEST_F(MoveTest, CrossDeviceMoveCopiesEveryByteAndRemovesTheSource) {
  struct Case {
    const char* name;
    std::string data;
    bool existing_destination;
  } cases[] = {
      {"empty", "", false},
      {"one block exactly", Bytes(16384), false},
      {"text-like bytes", std::string("a\r\nb\n\0c\x1a\r", 10), true},
      {"several blocks and a tail", Bytes(3 * 16384 + 17), true},
  };
  for (const Case& c : cases) {
    std::string src = dir_ / "src", dst = shm_ / "dst";
    WriteFile(src, c.data);
    if (c.existing_destination) WriteFile(dst, "older and longer content than some");
    EXPECT_EQ(MoveFile(src, dst), 1) << c.name;
    EXPECT_FALSE(Exists(src)) << c.name;
    EXPECT_EQ(ReadFile(dst), c.data) << c.name;
    // Only the destination is left in shm_, with no temporary file beside it.
    EXPECT_EQ(ListDir(shm_.path()), std::vector<std::string>{"dst"}) << c.name;
  }
}

// Each failure runs in a child so its standard error can be compared exactly; the source must keep
// its data and shm_ must stay empty.
TEST_F(MoveTest, FailuresPrintOneMessageAndKeepTheSource) {
  std::string src = dir_ / "src";
  WriteFile(src, "data");
  struct Case {
    const char* name;
    std::string from, to, error;
  } cases[] = {
      {"missing source", dir_ / "none", shm_ / "x", "No such file or directory"},
      {"missing destination directory", src, shm_ / "no/x", "No such file or directory"},
      // A directory opens but cannot be read: a read error, not an empty file.
      {"source unreadable", dir_.path(), shm_ / "x", "Is a directory"},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::RunInChild([&] { return MoveFile(c.from, c.to); });
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err,
              "glyfopk: can't move " + c.from + " to " + c.to + ": " + c.error + "\n")
        << c.name;
    EXPECT_EQ(ReadFile(src), "data") << c.name;
    EXPECT_TRUE(ListDir(shm_.path()).empty()) << c.name;
  }
}

TEST_F(MoveTest, FullDiskKeepsSourceAndOldDestinationAndLeavesNoPartialFile) {
  std::string src = dir_ / "big.pk", dst = shm_ / "big.pk";
  std::string data = Bytes(200000);
  WriteFile(src, data);
  WriteFile(dst, "the old font");
  // A file size limit of 50000 bytes makes writes past that point fail with EFBIG ("File too
  // large") partway through the 200000-byte copy.
  test::RunResult r =
      test::RunInChild([&] { return MoveFile(src, dst); }, {.file_size_limit = 50000});
  EXPECT_EQ(r.status, 0);
  // Two messages: the write failure naming the destination, then the move failure.
  EXPECT_EQ(r.err, dst + ": disk full\nglyfopk: can't move " + src + " to " + dst +
                       ": File too large\n");
  EXPECT_EQ(ReadFile(src), data);
  EXPECT_EQ(ReadFile(dst), "the old font");
  EXPECT_EQ(ListDir(shm_.path()), std::vector<std::string>{"big.pk"});
}

TEST_F(MoveTest, CopyFileReplacesTheDestinationOnlyWhenComplete) {
  std::string src = dir_ / "src", dst = shm_ / "dst";
  WriteFile(src, "abc");
  ASSERT_EQ(CopyFile(src, dst), 1);
  EXPECT_EQ(ReadFile(src), "abc");
  EXPECT_EQ(ReadFile(dst), "abc");
  // A failed copy returns 0 and leaves the existing destination as it was.
  EXPECT_EQ(CopyFile(dir_ / "missing", dst), 0);
  EXPECT_EQ(ReadFile(dst), "abc");
}

}  // namespace
}  // namespace glyfo
