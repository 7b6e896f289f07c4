// File tests, MakeDirs permissions and InheritMode.
#include "fs/filetest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/debugmask.h"
#include "support/inprocess.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

class FileTestTest : public ::testing::Test {
 protected:
  // Fixture files: an empty file, a one-byte file, a file with mode 0000 and a subdirectory.
  void SetUp() override {
    test::InitInProcess();
    test::WriteFile(dir_ / "empty", "");
    test::WriteFile(dir_ / "one", "x");
    test::WriteFile(dir_ / "unreadable", "x", 0000);
    test::MakeDir(dir_ / "sub");
  }
  test::TempDir dir_;
};

// TestFile answers like the shell's test operators with 1 or 0: 'z' and 'n' look at the string
// itself, the others at the file it names.
TEST_F(FileTestTest, OperatorTable) {
  struct {
    char op;
    std::string path;
    int expected;
  } cases[] = {
      {'z', "", 1},
      {'z', "/no/such", 0},
      {'n', "", 0},
      {'n', "/no/such", 1},
      {'d', dir_ / "sub", 1},
      {'d', dir_ / "one", 0},
      {'f', dir_ / "one", 1},
      {'f', dir_ / "sub", 0},
      {'r', dir_ / "unreadable", 1},
      {'r', dir_ / "none", 0},
      {'s', dir_ / "empty", 0},
      {'s', dir_ / "one", 1},
      {'w', dir_ / "one", 1},
      {'w', dir_ / "sub", 1},
      {'x', dir_ / "one", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestFile(c.op, c.path), c.expected) << c.op << c.path;
  // With no operand at all, 'z' is true and 'n' is false, as for an empty string.
  EXPECT_EQ(TestFile('z', std::optional<std::string>()), 1);
  EXPECT_EQ(TestFile('n', std::optional<std::string>()), 0);
  EXPECT_EQ(test::ListDir(dir_ / "sub"), std::vector<std::string>{});  // probe removed
}

TEST_F(FileTestTest, DirectoryThatRefusesFilesIsNotWritable) {
  // Needs root, because it changes ownership and then runs the probe as nobody.
  GLYFO_REQUIRE(test::RequireRoot());
  // Owner-write bit set, but owned by root: an unprivileged user can't create files.
  std::string dir = dir_ / "sub";
  // The directory stays root-owned with mode 0755, so nobody can't create anything in it.
  chmod(dir.c_str(), 0755);
  auto probe = [&] {
    errno = 0;
    int writable = TestFile('w', dir);
    // The child exits 0 only when TestFile says not writable and sets errno to EROFS.
    return writable == 0 && errno == EROFS ? 0 : 1;
  };
  EXPECT_EQ(test::RunInChild(probe, {.as_nobody = true}).status, 0);
}

TEST_F(FileTestTest, MissingDirectoryIsNotWritable) {
  // A missing directory is reported as not writable, with errno left at ENOENT.
  errno = 0;
  EXPECT_EQ(TestWritable(dir_ / "missing"), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileTestTest, MakeDirsNormalisesAndCreatesEveryLevel) {
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // The path is relative to the scratch directory; doubled slashes and the backslash are rewritten
  // in place to single forward slashes.
  std::string path = "a//b\\c";
  EXPECT_EQ(MakeDirs(path), 0);
  EXPECT_EQ(path, "a/b/c");
  EXPECT_EQ(TestFile('d', dir_ / "a/b/c"), 1);
  std::string again = dir_ / "a/b/c";
  // Making a directory that already exists still returns 0.
  EXPECT_EQ(MakeDirs(again), 0);
  std::string trailing = dir_ / "t/u/";
  // A trailing slash is accepted and creates every level up to u.
  EXPECT_EQ(MakeDirs(trailing), 0);
  EXPECT_EQ(TestFile('d', dir_ / "t/u"), 1);
  ASSERT_EQ(chdir("/"), 0);
}

// New levels copy the permission bits of the directory they are made in, so y and z both get 0775
// from x, and x itself is left unchanged.
TEST_F(FileTestTest, MakeDirsTakesTheParentsBitsAndExtraBits) {
  test::MakeDir(dir_ / "x");
  chmod((dir_ / "x").c_str(), 0775);
  std::string path = dir_ / "x/y/z";
  EXPECT_EQ(MakeDirs(path), 0);
  EXPECT_EQ(test::ModeOf(dir_ / "x/y"), 0775u);
  EXPECT_EQ(test::ModeOf(dir_ / "x/y/z"), 0775u);
  EXPECT_EQ(test::ModeOf(dir_ / "x"), 0775u);

  chmod((dir_ / "sub").c_str(), 0755);
  path = dir_ / "sub/new";
  mode_t before = umask(022);
  // The extra bits are ORed onto the parent's: 0755 | 01000 gives 01755.
  EXPECT_EQ(MakeDirs(path, 01000), 0);
  // The caller's mask is back afterwards.
  EXPECT_EQ(umask(before), 022u);
  EXPECT_EQ(test::ModeOf(dir_ / "sub/new"), 01755u);
  path = dir_ / "sub/plain";
  EXPECT_EQ(MakeDirs(path), 0);
  EXPECT_EQ(test::ModeOf(dir_ / "sub/plain"), 0755u);
}

TEST_F(FileTestTest, MakeDirsFailsOnAFilePrefixAndKeepsTheText) {
  std::string path = dir_ / "one/below";
  // The prefix "one" is a regular file, so creation stops with EEXIST and the path text is left as
  // given.
  EXPECT_EQ(MakeDirs(path), EEXIST);
  EXPECT_EQ(path, dir_ / "one/below");
  path = dir_ / "one";
  EXPECT_EQ(MakeDirs(path), EEXIST);
}

TEST_F(FileTestTest, MakeDirsTracesEveryCall) {
  // Debug bit 512 traces each MakeDirs call; here sub already exists and the call is traced
  // anyway.
  test::ScopedDebug debug(512);
  testing::internal::CaptureStderr();
  std::string path = dir_ / "sub";
  MakeDirs(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Creating directory: " + dir_ / "sub\n");
}

// InheritMode gives the requested mode masked by the reference's bits: 0644 & 0755 = 0644, and
// 0644 & 0555 = 0444. A missing reference returns -1.
TEST_F(FileTestTest, InheritModeMasksTheReferenceBits) {
  chmod((dir_ / "sub").c_str(), 0755);
  EXPECT_EQ(InheritMode(dir_ / "one", dir_ / "sub", 0644), 0);
  EXPECT_EQ(test::ModeOf(dir_ / "one"), 0644u);
  chmod((dir_ / "sub").c_str(), 0555);
  EXPECT_EQ(InheritMode(dir_ / "one", dir_ / "sub", 0644), 0);
  EXPECT_EQ(test::ModeOf(dir_ / "one"), 0444u);
  EXPECT_EQ(InheritMode(dir_ / "one", dir_ / "missing", 0644), -1);
}

// Each template's X's are replaced so the two names differ, and each file gets exactly the mode it
// asked for.
TEST_F(FileTestTest, TempFilesAreNewAndPrivate) {
  std::string first = dir_ / "tmXXXXXX", second = dir_ / "tmXXXXXX";
  int a = MakeTempFile(first, 0600), b = MakeTempFile(second, 0644);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(test::ModeOf(first), 0600u);
  EXPECT_EQ(test::ModeOf(second), 0644u);
  close(a);
  close(b);
}

}  // namespace
}  // namespace glyfo
