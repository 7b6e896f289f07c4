// The installed tree: what `cmake --install` puts under a prefix, and that
// every installed name runs; the manual page and the example configuration.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "base/kpse.h"
#include "support/testenv.h"

namespace glyfo {
namespace {

using test::Installation;
using test::RunResult;
using test::TempDir;

// The nine names that the install makes as links to glyfo, both in bin and as manual pages; every
// test that loops over installed commands walks this list, so a new link name must be added here.
const char* const kNames[] = {"glyfopk",  "glyfotfm", "glyfotex", "glyfomf", "glyfolsr",
                              "glyfoupd", "glyfodir", "glyformd", "glyfonam"};

// The build directory is where the program was built.
std::string BuildDir() {
  // Keeps everything before the last slash of the binary's path, so "/src/build/glyfo" gives
  // "/src/build"; a path without a slash comes back whole, because rfind returns npos.
  std::string binary = test::GlyfoBinary();
  return binary.substr(0, binary.rfind('/'));
}

// Every entry below `root`, as "relative/path" for files and directories and
// "relative/path -> target" for symbolic links.
void Collect(const std::string& root, const std::string& rel,
             std::set<std::string>* out) {
  // At the top level rel is empty, so recorded paths carry no leading slash: root "/p/usr", rel
  // "bin" and name "glyfo" give "bin/glyfo".
  for (const std::string& name : test::ListDir(root + "/" + rel)) {
    std::string path = rel.empty() ? name : rel + "/" + name;
    std::string full = root + "/" + path;
    struct stat st;
    // lstat rather than stat, so a link is recorded as a link with its own target text instead of
    // as the file it points to.
    ASSERT_EQ(lstat(full.c_str(), &st), 0) << full;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink does not end the text with a NUL, so only the returned length n is used to build
      // the target string.
      ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
      ASSERT_GT(n, 0);
      out->insert(path + " -> " + std::string(target, n));
    } else if (S_ISDIR(st.st_mode)) {
      // The trailing slash keeps a directory's entry apart from a file of the same name; the
      // recursion then adds the directory's contents.
      out->insert(path + "/");
      Collect(root, path, out);
    } else {
      out->insert(path);
    }
  }
}

// The prefix, install result and manifest are static, so one installation is shared by every test
// of this suite in a process.
class InstallTest : public ::testing::Test {
 protected:
  // Each test process installs once. The installation rewrites the build
  // directory's install_manifest.txt, so installs of parallel test processes
  // take turns, and the manifest is read while the turn lasts.
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    // The same lock file is taken by InstallLinkTest, so every install that rewrites
    // install_manifest.txt in this build directory waits its turn; the lock ends at close.
    int lock = open((BuildDir() + "/install_test.lock").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(lock, 0);
    flock(lock, LOCK_EX);
    install_ = new RunResult(test::Run(
        {"cmake", "--install", BuildDir(), "--prefix", prefix_->path() + "/usr"}));
    // The manifest is read before the lock is released, so another process's install cannot
    // rewrite it in between.
    manifest_ = new std::string(test::ReadFile(BuildDir() + "/install_manifest.txt"));
    close(lock);
  }
  static void TearDownTestSuite() {
    delete install_;
    delete manifest_;
    delete prefix_;
  }
  static std::string Prefix() { return prefix_->path() + "/usr"; }
  static TempDir* prefix_;
  static RunResult* install_;
  static std::string* manifest_;
};
// All three stay null until SetUpTestSuite runs, and TearDownTestSuite deletes them after the
// suite's last test.
TempDir* InstallTest::prefix_ = nullptr;
RunResult* InstallTest::install_ = nullptr;
std::string* InstallTest::manifest_ = nullptr;

// The found set must equal the expected one exactly, so an extra installed file fails the test
// just as a missing one does.
TEST_F(InstallTest, TreeHoldsProgramLinksManualExampleAndGuideOnly) {
  ASSERT_EQ(install_->status, 0) << install_->out << install_->err;
  std::set<std::string> expected = {"bin/",
                                    "bin/glyfo",
                                    "share/",
                                    "share/man/",
                                    "share/man/man1/",
                                    "share/man/man1/glyfo.1",
                                    "share/doc/",
                                    "share/doc/glyfo/",
                                    "share/doc/glyfo/glyfo.cnf",
                                    "share/doc/glyfo/ADMIN.md"};
  for (const char* name : kNames) {
    // The expected text is the link's own target, so a link with an absolute target would not
    // match even if it pointed at the same file.
    expected.insert(std::string("bin/") + name + " -> glyfo");
    expected.insert(std::string("share/man/man1/") + name + ".1 -> glyfo.1");
  }
  std::set<std::string> found;
  Collect(Prefix(), "", &found);
  EXPECT_EQ(found, expected);

  // 0111 keeps the three execute bits; all of them must be set.
  EXPECT_EQ(test::ModeOf(Prefix() + "/bin/glyfo") & 0111, 0111u);
  EXPECT_EQ(test::ReadFile(Prefix() + "/share/man/man1/glyfo.1"),
            test::ReadFile(test::SourceDir() + "/docs/glyfo.1"));
  EXPECT_EQ(test::ReadFile(Prefix() + "/share/doc/glyfo/glyfo.cnf"),
            test::ReadFile(test::SourceDir() + "/docs/glyfo.cnf"));
  EXPECT_EQ(test::ReadFile(Prefix() + "/share/doc/glyfo/ADMIN.md"),
            test::ReadFile(test::SourceDir() + "/docs/ADMIN.md"));
  // The links are part of the manifest, so an uninstall removes them too.
  for (const char* name : kNames) {
    // The trailing newline makes the match cover a whole manifest line, so the entry
    // ".../bin/glyfo" cannot be found as the start of ".../bin/glyfopk".
    EXPECT_NE(manifest_->find(Prefix() + "/bin/" + name + "\n"), std::string::npos)
        << name;
  }
}

// Each name is run from the installed bin directory; the version line goes to stderr as "glyfopk
// of <version>.\n", and stdout stays empty.
TEST_F(InstallTest, EveryInstalledNameAnswersVersion) {
  ASSERT_EQ(install_->status, 0) << install_->err;
  Installation inst;  // its texmf.cnf sets TEXMFMAIN
  for (const char* name : kNames) {
    RunResult r = inst.Command({Prefix() + "/bin/" + name, "--version"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, std::string(name) + " of " + kpse::VersionString() + ".\n") << name;
  }
}

// TEXMFCNF points at a directory whose texmf.cnf defines no TEXMFMAIN; each of the two names
// checked must exit with 1 and print the two-line message, with its own name as the prefix of both
// lines.
TEST_F(InstallTest, InstalledNamesRefuseToStartWithoutTexmfmain) {
  ASSERT_EQ(install_->status, 0) << install_->err;
  Installation inst;
  TempDir empty;
  test::WriteFile(empty.path() + "/texmf.cnf", "% no TEXMFMAIN here\n");
  for (const char* name : {"glyfopk", "glyfonam"}) {
    RunResult r = inst.Command({Prefix() + "/bin/" + name, "--version"},
                               {{"TEXMFCNF", empty.path()}});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err,
              std::string(name) +
                  ": $TEXMFMAIN is undefined or points to a non-existent directory;\n" +
                  name + ": check your installation.\n");
  }
}

// -ww turns on all groff warnings and -z discards the output, so an empty stderr means the page
// raised no warning at all.
TEST_F(InstallTest, InstalledManualPageNamesEveryCommandOptionAndFeature) {
  ASSERT_EQ(install_->status, 0) << install_->err;
  // Rendered through one of the links, as `man glyfonam` would find it.
  RunResult lint =
      test::Run({"groff", "-ww", "-z", "-man", Prefix() + "/share/man/man1/glyfonam.1"});
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.err, "");  // no warning of any kind
  // The -c, -b, -o and -u options of the ASCII output leave plain text without overstrike or
  // underline sequences, so each word below can be found by a plain substring search.
  RunResult text = test::Run(
      {"groff", "-man", "-Tascii", "-P-cbou", Prefix() + "/share/man/man1/glyfo.1"});
  ASSERT_EQ(text.status, 0) << text.err;
  // The words start with every link name and go on to options, configuration keywords, files and
  // environment variables.
  std::vector<std::string> words(std::begin(kNames), std::end(kNames));
  for (const char* word : {"--debug",
                           "--help",
                           "--version",
                           "--dpi",
                           "--bdpi",
                           "--mag",
                           "--mfmode",
                           "--destdir",
                           ">&n",
                           "appendonlydir",
                           "dosnames",
                           "nomode",
                           "fontmaps",
                           "stripsupplier",
                           "striptypeface",
                           "varfonts",
                           "glyfo.cnf",
                           "glyfonam.opt",
                           "psfonts.map",
                           "special.map",
                           "supplier.map",
                           "typeface.map",
                           "ls-R",
                           "TEXMFMAIN",
                           "TEXMFDBS",
                           "VARTEXFONTS",
                           "TMPDIR",
                           "TEMP",
                           "TMP",
                           "FABRIKON_MODE",
                           "FABRIKON_BASE_DPI",
                           "KPATHSEA_DEBUG",
                           "KPSE_DOT",
                           "GY_GLYFO_CNF",
                           "GY_TEXMFMAIN",
                           "GY_VARTEXFONTS",
                           "GY_FEATURES",
                           "ps_to_pk",
                           "PSMAPFILE",
                           "USE_VARTEXFONTS",
                           "EXIT STATUS",
                           "512",
                           "1024",
                           ": ${NAME=default}"}) {
    words.push_back(word);
  }
  for (const std::string& word : words) {
    EXPECT_NE(text.out.find(word), std::string::npos) << "the manual lacks " << word;
  }
}

// A link that cannot be made (a directory stands in its place) must fail the
// installation instead of leaving a tree without that command.
TEST(InstallLinkTest, LinkThatCannotBeMadeFailsTheInstallation) {
  TempDir prefix;
  // The file at bin/glyfonam/occupied makes bin/glyfonam a directory, where the install wants to
  // put the glyfonam link.
  test::WriteFile(prefix / "bin/glyfonam/occupied", "a directory where the link belongs");
  // Takes the same lock as InstallTest, because this install also rewrites the build directory's
  // manifest.
  int lock = open((BuildDir() + "/install_test.lock").c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  // This install uses the temporary directory itself as the prefix, not a usr directory below it.
  RunResult r = test::Run({"cmake", "--install", BuildDir(), "--prefix", prefix.path()});
  close(lock);
  EXPECT_NE(r.status, 0);
  // The message must name the full path of the link that failed.
  EXPECT_NE(r.err.find("cannot create the link " + prefix.path() + "/bin/glyfonam"),
            std::string::npos)
      << r.out << r.err;
}

// Each example line of glyfo.cnf, once its comment sign is taken away, must
// be a line that the commands understand; as shipped, the file sets nothing.
TEST(ExampleConfigTest, ShippedFileParsesAndEveryExampleLineIsValid) {
  Installation inst;
  std::string shipped = test::SourceDir() + "/docs/glyfo.cnf";
  // With --debug 512 the command reports on stderr which configuration file it reads, so the test
  // can show that the shipped file was really read.
  RunResult as_shipped =
      inst.Command({"glyfonam", "--debug", "512", "cmr10"}, {{"GY_GLYFO_CNF", shipped}});
  EXPECT_EQ(as_shipped.status, 0);
  EXPECT_NE(as_shipped.err.find("Reading glyfo_cnf file: " + shipped + "\n"),
            std::string::npos);
  EXPECT_EQ(as_shipped.err.find("unsupported keyword"), std::string::npos)
      << as_shipped.err;

  std::string text = test::ReadFile(shipped), active;
  int examples = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    // When no newline is left, end is npos, so substr takes the rest of the text and pos jumps to
    // the end, ending the loop.
    pos = end == std::string::npos ? text.size() : end + 1;
    // "# NAME=value" and "# : ${NAME=value}" are the example lines.
    if (line.rfind("# : ${", 0) == 0 ||
        (line.size() > 2 && line.rfind("# ", 0) == 0 &&
         line.find('=') != std::string::npos && line.find(' ', 2) > line.find('='))) {
      // Dropping the first two characters removes "# ": "# : ${FOO=bar}" becomes ": ${FOO=bar}"
      // and "# FOO=bar" becomes "FOO=bar". A line like "# Set FOO=bar" is skipped, because its
      // first space after position 2 comes before the '='.
      active += line.substr(2) + "\n";
      ++examples;
    }
  }
  // At least ten examples must be found, so a filter that matches almost nothing cannot pass as a
  // valid file.
  EXPECT_GE(examples, 10) << active;
  TempDir dir;
  test::WriteFile(dir / "glyfo.cnf", active);
  RunResult r =
      inst.Command({"glyfonam", "cmr10"}, {{"GY_GLYFO_CNF", dir / "glyfo.cnf"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("unsupported keyword"), std::string::npos) << r.err;
  // Neither an unknown keyword nor an unparsed line may be reported for the uncommented examples.
  EXPECT_EQ(r.err.find("has not been parsed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace glyfo
