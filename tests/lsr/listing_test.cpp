// The ls-R listing written in-process: format, order, exclusion, case folding, links.
#include "lsr/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "cli/program.h"
#include "lsr/casesense.h"
#include "process/progname.h"
#include "support/launcher.h"
#include "support/testenv.h"
#include "support/trees.h"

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
  // stderr is flushed before the swap so output written earlier doesn't land in the capture. The
  // redirection is made at descriptor 2, so direct writes to the descriptor are caught as well as
  // stdio output.
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() { Restore(); }
  // Restoring first flushes stderr's buffer into the temporary file before it is read back from
  // the start.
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
  // A saved_ of -1 marks that restoring is already done, so the destructor after Text does
  // nothing.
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
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }
  // The listing of the tree as the rebuild makes it: started at "." inside it.
  std::string List(bool lower_case = false, const std::string& excluded = "") {
    EXPECT_EQ(chdir(tree_.c_str()), 0);
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    ListingOptions options{lower_case, {}};
    if (!excluded.empty()) options.excluded_names.push_back(excluded);
    WriteListing(".", out, options);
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
  // Each directory gives a block: a blank line, the path with a colon, then one name per line. An
  // empty top directory gives only its header.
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

// Blocks follow depth first, in the order the directory was read: a/b and then a/b/d come before
// a/c. The empty d still gets its header, and the file f gets no block.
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

// Names starting with a dot are listed like any other, but "." and ".." never are.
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
  std::string top;
  for (const std::string& name : ReadOrder(tree_)) {
    if (name != "lsAbC123") top += name + "\n";
  }
  // Left out of the top directory only, whatever the letter case.
  EXPECT_EQ(List(false, "LSABC123"), "\n./:\n" + top + "\n./sub:\nlsabc123\n");
  // Without an exclusion the same name is listed.
  EXPECT_NE(List().find("lsAbC123\n"), std::string::npos);
}

TEST_F(ListingTest, FoldedListingLowersOnlyAsciiLettersOfHeadersAndNames) {
  MakeDir(At("Fonts"));
  WriteFile(At("Fonts/CMR10.TFM"), "");
  WriteFile(At("Fonts/\xC3\x84X-1_Z.mf"), "");  // UTF-8 A-umlaut stays as it is
  std::string names;
  for (const std::string& name : ReadOrder(At("Fonts"))) {
    // Only ASCII letters are lowered; the two UTF-8 bytes are left as they are.
    names += name == "CMR10.TFM" ? "cmr10.tfm\n" : "\xC3\x84x-1_z.mf\n";
  }
  // Folding lowers the headers too, so the directory Fonts appears as ./fonts.
  EXPECT_EQ(List(true), "\n./:\nfonts\n\n./fonts:\n" + names);
  // The same tree on a file system that keeps case keeps both.
  EXPECT_EQ(List(false), "\n./:\nFonts\n\n./Fonts:\n" + Names(At("Fonts")));
}

// Links are followed: ext leads into a directory outside the tree, which is listed. up points back
// at the top, which is already listed, so it is named but not entered. The dangling link is named
// in its directory and reported on standard error.
TEST_F(ListingTest, LinksAreFollowedButNeverRoundALoop) {
  TempDir outside;
  MakeDir(outside / "pk");
  WriteFile(outside / "pk/a.pk", "");
  MakeDir(At("d/e"));
  ASSERT_EQ(symlink(outside.path().c_str(), At("d/ext").c_str()), 0);
  ASSERT_EQ(symlink("../..", At("d/e/up").c_str()), 0);        // back to the top
  ASSERT_EQ(symlink("nowhere", At("d/dangling").c_str()), 0);  // listed, reported
  StderrCapture err;
  std::string text = List();
  std::string messages = err.Text();
  std::string expected = "\n./:\nd\n\n./d:\n" + Names(At("d"));
  for (const std::string& sub : ReadOrder(At("d"))) {
    // e's block names up and nothing under it, since the loop is not listed again.
    if (sub == "e") expected += "\n./d/e:\nup\n";
    if (sub == "ext") expected += "\n./d/ext:\npk\n\n./d/ext/pk:\na.pk\n";
  }
  EXPECT_EQ(text, expected);
  // The dangling link is met while ./d is read, the loop when ./d/e is listed.
  EXPECT_EQ(messages,
            "./d/dangling: No such file or directory\n"
            "glyfolsr: warning: ./d/e/up: directory loop, not listed again.\n");
  // Listing only reads, so the outside tree is left as it was.
  EXPECT_TRUE(test::Exists(outside / "pk/a.pk"));
}

// A link is descended into only when root, the running user (root here) or
// the owner of the tree's top directory owns it; anybody else's link is
// listed by name only.
TEST_F(ListingTest, LinksOfOtherUsersAreListedButNotEntered) {
  // Needs root, because it changes the owner of both the link and the tree's top.
  GLYFO_REQUIRE(test::RequireRoot());
  TempDir outside;
  WriteFile(outside / "private.pk", "");
  ASSERT_EQ(symlink(outside.path().c_str(), At("ext").c_str()), 0);
  struct Case {
    const char* what;
    uid_t link_owner, tree_owner;
    bool entered;
  };
  for (const Case& c :
       {Case{"root's link", 0, 0, true}, Case{"another user's link", test::kNobody, 0, false},
        Case{"the tree owner's link", test::kNobody, test::kNobody, true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(lchown(At("ext").c_str(), c.link_owner, c.link_owner), 0);
    // The top directory's owner changes from case to case, as the rule above depends on it.
    ASSERT_EQ(chown(tree_.c_str(), c.tree_owner, c.tree_owner), 0);
    std::string expected = "\n./:\next\n";
    if (c.entered) expected += "\n./ext:\nprivate.pk\n";
    EXPECT_EQ(List(), expected);
  }
}

TEST_F(ListingTest, UnreadableSubdirectoryGetsItsHeaderAndAMessage) {
  GLYFO_REQUIRE(test::RequireRoot());
  MakeDir(At("locked/inner"));
  MakeDir(At("open"));
  WriteFile(At("open/x"), "");
  // Every parent is made searchable so nobody can reach the tree; locked gets 0300, which gives
  // nobody no access at all.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(At("open").c_str(), 0755), 0);
  ASSERT_EQ(chmod(At("locked").c_str(), 0300), 0);
  test::RunResult r = test::RunInChild(
      [&] {
        WriteListing(".", stdout, {});
        // A failed flush gives status 3 instead of 0, so lost output is not taken for a clean
        // listing.
        return std::fflush(stdout) == 0 ? 0 : 3;
      },
      {.cwd = tree_, .as_nobody = true});
  ASSERT_EQ(r.status, 0);
  std::string expected = "\n./:\n" + Names(tree_);
  for (const std::string& sub : ReadOrder(tree_)) {
    expected += sub == "open" ? "\n./open:\nx\n" : "\n./locked:\n";
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "./locked: Permission denied\n");
}

// A start that is not a directory writes nothing at all, not even a header.
TEST_F(ListingTest, StartThatIsNotADirectoryWritesNothing) {
  WriteFile(At("file"), "");
  EXPECT_EQ(chdir(tree_.c_str()), 0);
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  WriteListing("file", out, {});
  std::fclose(out);
  EXPECT_EQ(size, 0u);
  free(data);
}

// Types that keep letter case give 1, and so does FUSE, whose underlying type is unknown. The FAT,
// exFAT and NTFS types give 0, and so do ext4 and f2fs when the casefold attribute is set.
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
  // When the path can't be examined, the answer is 0, not sensitive.
  EXPECT_EQ(IsCaseSensitive(dir / "missing/deeper"), 0);
}

}  // namespace
}  // namespace glyfo
