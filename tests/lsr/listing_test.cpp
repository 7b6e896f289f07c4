// The ls-R listing written in-process: format, order, exclusion, case folding, links.
#include "lsr/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "driver/program.h"
#include "lsr/casesense.h"
#include "lsr/launcher.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

using test::MakeDir;
using test::Names;
using test::ReadOrder;
using test::TempDir;
using test::WriteFile;

// Captures what the listing writes on standard error.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progname = "glyfolsr";
    char* cwd = getcwd(nullptr, 0);
    saved_cwd_ = cwd;
    free(cwd);
    tree_ = dir_ / "tree";
    MakeDir(tree_);
  }
  void TearDown() override {
    SetExclusion("", "");
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
  }
  // The listing of the tree as the rebuild makes it: started at "." inside it.
  std::string List(bool lower_case = false) {
    EXPECT_EQ(chdir(tree_.c_str()), 0);
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    WriteListing(".", out, lower_case);
    std::fclose(out);
    std::string text(data, size);
    free(data);
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    return text;
  }
  std::string At(const std::string& rel) { return tree_ + "/" + rel; }

  TempDir dir_;
  std::string tree_;
  std::string saved_cwd_;
};

TEST_F(ListingTest, EmptyTopDirectoryGivesOnlyTheTopHeader) {
  EXPECT_EQ(List(), "\n./:\n");
}

TEST_F(ListingTest, NestedTreeGivesOneBlockPerDirectoryDepthFirst) {
  WriteFile(At("ls-R"), "old\n");
  MakeDir(At("fonts/tfm"));
  WriteFile(At("fonts/tfm/cmr10.tfm"), "");
  EXPECT_EQ(List(), "\n./:\n" + Names(tree_) +
                        "\n./fonts:\ntfm\n"
                        "\n./fonts/tfm:\ncmr10.tfm\n");
}

TEST_F(ListingTest, SubdirectoriesFollowTheirParentsBlockInReadOrder) {
  MakeDir(At("a/b/d"));
  MakeDir(At("a/c"));
  MakeDir(At("a/e"));
  WriteFile(At("a/f"), "");
  WriteFile(At("a/b/g"), "");
  std::string expected = "\n./:\na\n\n./a:\n" + Names(At("a"));
  for (const std::string& sub : ReadOrder(At("a"))) {
    if (sub == "f") continue;
    expected += "\n./a/" + sub + ":\n" + Names(At("a/" + sub));
    if (sub == "b") expected += "\n./a/b/d:\n";
  }
  EXPECT_EQ(List(), expected);
}

TEST_F(ListingTest, DotNamesAreListedButNeverDotAndDotDot) {
  WriteFile(At(".hidden"), "");
  MakeDir(At(".dir"));
  WriteFile(At(".dir/.x"), "");
  EXPECT_EQ(List(), "\n./:\n" + Names(tree_) + "\n./.dir:\n.x\n");
}

TEST_F(ListingTest, ExclusionDropsOneNameInOneDirectoryWithoutRegardToCase) {
  WriteFile(At("lsAbC123"), "");
  WriteFile(At("keep"), "");
  MakeDir(At("sub"));
  WriteFile(At("sub/lsabc123"), "");
  SetExclusion(".", "LSABC123");
  std::string top;
  for (const std::string& name : ReadOrder(tree_)) {
    if (name != "lsAbC123") top += name + "\n";
  }
  EXPECT_EQ(List(), "\n./:\n" + top + "\n./sub:\nlsabc123\n");
  EXPECT_TRUE(IsExcluded(".", "lsabc123"));
  EXPECT_FALSE(IsExcluded("./sub", "lsabc123"));
  SetExclusion("", "");
  EXPECT_FALSE(IsExcluded(".", "lsabc123"));
  EXPECT_NE(List().find("lsAbC123\n"), std::string::npos);
}

TEST_F(ListingTest, FoldedListingLowersOnlyAsciiLettersOfHeadersAndNames) {
  MakeDir(At("Fonts"));
  WriteFile(At("Fonts/CMR10.TFM"), "");
  WriteFile(At("Fonts/\xC3\x84X-1_Z.mf"), "");  // UTF-8 A-umlaut stays as it is
  std::string names;
  for (const std::string& name : ReadOrder(At("Fonts"))) {
    names += name == "CMR10.TFM" ? "cmr10.tfm\n" : "\xC3\x84x-1_z.mf\n";
  }
  EXPECT_EQ(List(true), "\n./:\nfonts\n\n./fonts:\n" + names);
  // The same tree on a file system that keeps case keeps both.
  EXPECT_EQ(List(false), "\n./:\nFonts\n\n./Fonts:\n" + Names(At("Fonts")));
}

TEST_F(ListingTest, LinksAreFollowedButNeverRoundALoop) {
  TempDir outside;
  MakeDir(outside / "pk");
  WriteFile(outside / "pk/a.pk", "");
  MakeDir(At("d/e"));
  ASSERT_EQ(symlink(outside.path().c_str(), At("d/ext").c_str()), 0);
  ASSERT_EQ(symlink("../..", At("d/e/up").c_str()), 0);        // back to the top
  ASSERT_EQ(symlink("nowhere", At("d/dangling").c_str()), 0);  // listed, no block
  StderrCapture err;
  std::string text = List();
  std::string messages = err.Text();
  std::string expected = "\n./:\nd\n\n./d:\n" + Names(At("d"));
  for (const std::string& sub : ReadOrder(At("d"))) {
    if (sub == "e") expected += "\n./d/e:\nup\n";
    if (sub == "ext") expected += "\n./d/ext:\npk\n\n./d/ext/pk:\na.pk\n";
  }
  EXPECT_EQ(text, expected);
  EXPECT_EQ(messages, "glyfolsr: warning: ./d/e/up: directory loop, not listed again.\n");
  EXPECT_TRUE(test::Exists(outside / "pk/a.pk"));
}

// A link is descended into only when root, the running user (root here) or
// the owner of the tree's top directory owns it; anybody else's link is
// listed by name only.
TEST_F(ListingTest, LinksOfOtherUsersAreListedButNotEntered) {
  TempDir outside;
  WriteFile(outside / "private.pk", "");
  ASSERT_EQ(symlink(outside.path().c_str(), At("ext").c_str()), 0);
  struct Case {
    const char* what;
    uid_t link_owner, tree_owner;
    bool entered;
  };
  for (const Case& c :
       {Case{"root's link", 0, 0, true}, Case{"another user's link", 65534, 0, false},
        Case{"the tree owner's link", 65534, 65534, true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(lchown(At("ext").c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(chown(tree_.c_str(), c.tree_owner, c.tree_owner), 0);
    std::string expected = "\n./:\next\n";
    if (c.entered) expected += "\n./ext:\nprivate.pk\n";
    EXPECT_EQ(List(), expected);
  }
}

// Runs `body` in a child that dropped to user nobody; returns its exit status.
int AsNobody(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(ListingTest, UnreadableSubdirectoryGetsItsHeaderAndAMessage) {
  MakeDir(At("locked/inner"));
  MakeDir(At("open"));
  WriteFile(At("open/x"), "");
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(At("open").c_str(), 0755), 0);
  ASSERT_EQ(chmod(At("locked").c_str(), 0300), 0);
  std::string out_path = dir_ / "out";
  std::string err_path = dir_ / "err";
  WriteFile(out_path, "", 0666);
  WriteFile(err_path, "", 0666);
  int status = AsNobody([&] {
    std::FILE* out = std::fopen(out_path.c_str(), "w");
    int err = open(err_path.c_str(), O_WRONLY);
    if (!out || err < 0 || chdir(tree_.c_str()) != 0) return 2;
    dup2(err, 2);
    WriteListing(".", out, false);
    return std::fclose(out) == 0 ? 0 : 3;
  });
  ASSERT_EQ(status, 0);
  std::string expected = "\n./:\n" + Names(tree_);
  for (const std::string& sub : ReadOrder(tree_)) {
    expected += sub == "open" ? "\n./open:\nx\n" : "\n./locked:\n";
  }
  EXPECT_EQ(test::ReadFile(out_path), expected);
  EXPECT_EQ(test::ReadFile(err_path), "./locked: Permission denied\n");
}

TEST_F(ListingTest, StartThatIsNotADirectoryWritesNothing) {
  WriteFile(At("file"), "");
  EXPECT_EQ(chdir(tree_.c_str()), 0);
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  WriteListing("file", out, false);
  std::fclose(out);
  EXPECT_EQ(size, 0u);
  free(data);
}

TEST(CaseSensitiveFor, DecidesByFileSystemTypeAndCasefoldAttribute) {
  constexpr long kNtfs = 0x5346544e, kNtfs3 = 0x7366746e;
  struct Case {
    const char* name;
    long type;
    bool casefolded;
    int sensitive;
  } cases[] = {
      {"ext4", EXT4_SUPER_MAGIC, false, 1},
      {"ext4 casefold", EXT4_SUPER_MAGIC, true, 0},
      {"f2fs", F2FS_SUPER_MAGIC, false, 1},
      {"f2fs casefold", F2FS_SUPER_MAGIC, true, 0},
      {"tmpfs", TMPFS_MAGIC, false, 1},
      {"btrfs", BTRFS_SUPER_MAGIC, false, 1},
      {"xfs", XFS_SUPER_MAGIC, false, 1},
      {"msdos/vfat", MSDOS_SUPER_MAGIC, false, 0},
      {"exfat", EXFAT_SUPER_MAGIC, false, 0},
      {"ntfs", kNtfs, false, 0},
      {"ntfs3", kNtfs3, false, 0},
      {"fuse (unknown below)", FUSE_SUPER_MAGIC, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaseSensitiveFor(c.type, c.casefolded), c.sensitive) << c.name;
  }
}

TEST(IsCaseSensitive, AsksTheFileSystemAndSaysNoWhenItCannotTell) {
  TempDir dir;
  EXPECT_EQ(IsCaseSensitive(dir.path()), 1);  // the test's temporary file system
  EXPECT_EQ(IsCaseSensitive(dir / "missing/deeper"), 0);
}

}  // namespace
}  // namespace glyfo
