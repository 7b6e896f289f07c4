// The fault table: the commands under missing tools, bad input files,
// read-only trees, a full disk, an impossible temporary directory, closed
// standard descriptors and a start directory that refuses the failed log.
// Every row checks the message, the status, that nothing was lost (old files
// byte for byte, later good input still used) and that nothing was left
// behind (work directories, temporary files).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/mfbase.h"
#include "support/testenv.h"
#include "support/trees.h"

namespace glyfo::test {
namespace {

const char kMagic[] =
    "% ls-R -- filename database for kpathsea; do not change this line.\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void ChownTree(const std::string& dir) {
  if (chown(dir.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << dir;
  for (const std::string& file : FilesBelow(dir)) {
    if (chown((dir + "/" + file).c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << file;
  }
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillEmptyTrees(inst_);
    // An unprivileged run needs a temporary directory it may write.
    chmod(inst_.tmp().c_str(), 01777);
  }

  void ExpectNothingLeft() {
    EXPECT_EQ(inst_.LeftoverWorkDirs(), std::vector<std::string>());
    for (const std::string& dir :
         {inst_.dist(), inst_.local(), inst_.vartexfonts(), inst_.home(), inst_.tmp()}) {
      EXPECT_EQ(Temporaries(dir), std::vector<std::string>()) << dir;
    }
  }

  // A file-size limit just above what `path` holds now.
  static rlim_t LimitAbove(const std::string& path, rlim_t room) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<rlim_t>(st.st_size) + room : room;
  }

  Installation inst_;
};

// --- missing tools -------------------------------------------------------

// A PATH that holds only the named tools (links into the tools folder).
std::string ToolsOnly(const Installation& inst, const std::vector<std::string>& tools) {
  std::string dir = inst.root() + "/sometools";
  MakeDir(dir);
  for (const std::string& tool : tools) {
    std::string link = dir + "/" + tool;
    if (!Exists(link) && symlink((ToolsDir() + "/" + tool).c_str(), link.c_str()) != 0) {
      ADD_FAILURE() << "symlink " << tool;
    }
  }
  return inst.bin() + ":" + dir;
}

TEST_F(FaultTest, MissingToolsEndTheRunWithTheToolNamed) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
  struct Row {
    std::vector<std::string> argv;
    std::vector<std::string> tools;  // what PATH still holds
    std::map<std::string, std::string> env;
    std::string message;
  } rows[] = {
      {{"glyfotfm", "gyrect10"}, {}, {}, "mf: No such file or directory\n"},
      {{"glyfopk", "--mag", "1", "--dpi", "600", "gyrect10"},
       {},
       {},
       "mf: No such file or directory\n"},
      {{"glyfopk", "--mag", "1", "--dpi", "600", "gyrect10"},
       {"mf"},
       {},
       "gftopk: No such file or directory\n"},
      // A converter is named as itself, not as Metafont.
      {{"glyfopk", "--dpi", "600", "gyurw8a"},
       {"mf"},
       {},
       "gsftopk: No such file or directory\n"},
      {{"glyfopk", "--dpi", "600", "gyurw8a"},
       {"mf"},
       {{"ps_to_pk", "ps2pk"}},
       "ps2pk: No such file or directory\n"},
      {{"glyfopk", "--dpi", "600", "gyurw8a"},
       {"mf", "gsftopk", "ps2pk"},
       {{"ps_to_pk", "nosuchprog"}},
       "nosuchprog: No such file or directory\n"},
  };
  std::string before = ReadFile(inst_.dist() + "/ls-R");
  for (const Row& row : rows) {
    LaunchOptions options{.env = row.env};
    options.env["PATH"] = ToolsOnly(inst_, row.tools);
    RunResult r = Launch(inst_, row.argv, options);
    std::string label = row.argv[0] + " " + row.argv.back() + " with " +
                        std::to_string(row.tools.size()) + " tool(s)";
    EXPECT_EQ(r.status, 1) << label << "\n" << r.err;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_TRUE(Contains(r.err, row.message)) << label << "\n" << r.err;
    if (row.message.rfind("mf:", 0) != 0) {
      EXPECT_FALSE(Contains(r.err, "mf: No such")) << label << "\n" << r.err;
    }
    EXPECT_EQ(FilesBelow(inst_.vartexfonts()),
              std::vector<std::string>({"README", "ls-R"}))
        << label;
    ExpectNothingLeft();
  }
  EXPECT_EQ(ReadFile(inst_.dist() + "/ls-R"), before);
  EXPECT_EQ(ListDir(inst_.home()), std::vector<std::string>());
}

// --- bad bytes in the files we read ---------------------------------------

// Lines that no reader may trip over: binary bytes, a NUL, a carriage return
// alone, a megabyte without a line end.
std::string GarbageLines() {
  std::string text = "\x01\x02\xff\xfe binary\n";
  text += std::string("with\0nul=1\n", 11);
  text += "cr only\rnext\r\n";
  text += std::string(1 << 20, 'x') + "\n";
  text += std::string(70000, '=') + "\n";
  text += "\n\n";
  return text;
}

TEST_F(FaultTest, GarbageInGlyfoCnfIsReportedAndLaterLinesStillCount) {
  inst_.WriteGlyfoCnf(GarbageLines() + "MODE=gymode\n" + GarbageLines() +
                      ": ${BDPI=300}\n");
  RunResult r = Launch(inst_, {"glyfonam", "gyrect10"});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  // Both good lines were applied: the mode and the default resolution.
  std::string fonts = inst_.dist() + "/fonts/";
  EXPECT_EQ(r.out, fonts + "pk/gymode/public/glyfotest/dpi300/gyrect10.pk:" + fonts +
                       "tfm/public/glyfotest/gyrect10.tfm:" + fonts +
                       "source/public/glyfotest/gyrect10.mf\n")
      << r.err.substr(0, 2000);
  EXPECT_TRUE(Contains(r.err, "unsupported keyword: \x01\x02\xff\xfe binary\n"));
  EXPECT_TRUE(
      Contains(r.err, "unsupported keyword: " + std::string(1 << 20, 'x') + "\n"));
  ExpectNothingLeft();
}

TEST_F(FaultTest, GarbageInPsfontsMapStillFindsTheEntryAfterIt) {
  GLYFO_REQUIRE(RequireTeXTools(), RequireFonts());
  std::string map = inst_.root() + "/garbage.map";
  WriteFile(map, GarbageLines() +
                     "gyurw8a NimbusRoman-Regular <gytest.enc <gyurw8a.pfa\n" +
                     GarbageLines());
  RunResult r = Launch(inst_, {"glyfopk", "--dpi", "300", "gyurw8a"},
                       {.env = {{"PSMAPFILE", map}, {"ps_to_pk", "ps2pk"}}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("/dpi300/gyurw8a.pk")) << r.out;
  EXPECT_EQ(PkType(r.out).status, 0) << r.out;
  // A font absent from the map takes the Metafont route.
  r = Launch(inst_, {"glyfopk", "--mag", "1", "--dpi", "600", "gyrect10"},
             {.env = {{"PSMAPFILE", map}}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PkType(r.out).status, 0) << r.out;
  ExpectNothingLeft();
}

TEST_F(FaultTest, GarbageInFontnameMapsStillFindsTheLineAfterIt) {
  std::string maps = inst_.dist() + "/fonts/map/fontname";
  WriteFile(inst_.dist() + "/web2c/glyfonam.opt", "");
  WriteFile(maps + "/special.map",
            GarbageLines() + "gyx public glyfotest\n" + GarbageLines());
  WriteFile(maps + "/supplier.map", GarbageLines() + "q quux\n");
  WriteFile(maps + "/typeface.map", GarbageLines() + "yy yface\n");
  inst_.RefreshDatabases();
  std::string var = inst_.vartexfonts();
  struct Row {
    std::string font, levels;
  } rows[] = {{"gyx10", "public/glyfotest"}, {"qyy10", "quux/yface"}};
  for (const Row& row : rows) {
    RunResult r = Launch(inst_, {"glyfonam", row.font});
    EXPECT_EQ(r.status, 0) << row.font << r.err;
    EXPECT_EQ(r.out, var + "/pk/ljfour/" + row.levels + "/dpi600/" + row.font + ".pk:" +
                         var + "/tfm/" + row.levels + "/" + row.font + ".tfm:" + var +
                         "/source/" + row.levels + "/" + row.font + ".mf\n")
        << row.font;
    EXPECT_EQ(r.err, "") << row.font;
  }
  ExpectNothingLeft();
}

TEST_F(FaultTest, DatabaseWithoutMagicLineIsRefusedAndLeftAsItWas) {
  WriteFile(inst_.local() + "/new.tfm", "");
  std::string db = inst_.local() + "/ls-R";
  std::string rest = "/dev/null\n\n./:\nREADME\n";
  struct Row {
    std::string label, content;
  } rows[] = {
      {"binary", std::string("\x00\x01\x02\xff", 4) + rest},
      {"nul inside",
       std::string(kMagic, 10) + std::string(1, '\0') + (kMagic + 11) + rest},
      {"carriage return", std::string(kMagic, sizeof kMagic - 2) + "\r\n" + rest},
      {"no line end, long",
       std::string(kMagic, sizeof kMagic - 2) + std::string(1 << 20, ' ')},
      {"upper case", "% LS-R" + std::string(kMagic + 6) + rest},
  };
  for (const Row& row : rows) {
    WriteFile(db, row.content);
    RunResult r = Launch(inst_, {"glyfoupd", inst_.local(), "new.tfm"});
    EXPECT_EQ(r.status, 1) << row.label;
    EXPECT_EQ(r.out, "") << row.label;
    // kpathsea may warn first about a database it can't use.
    EXPECT_TRUE(r.err.ends_with("glyfoupd: " + db + " lacks magic string `" +
                                std::string(kMagic, sizeof kMagic - 2) + "'.\n"))
        << row.label << "\n"
        << r.err;
    EXPECT_EQ(ReadFile(db), row.content) << row.label;
  }
  // A valid database with a megabyte-long name line is appended to.
  std::string big = std::string(kMagic) + rest + std::string(1 << 20, 'n') + "\n";
  WriteFile(db, big);
  RunResult r = Launch(inst_, {"glyfoupd", inst_.local(), "new.tfm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(db), big + "./:\nnew.tfm\n");
  ExpectNothingLeft();
}

// --- read-only trees and destinations (as an unprivileged user) ----------

TEST_F(FaultTest, ReadOnlyTreesAreSkippedOrRefusedWithoutChange) {
  GLYFO_REQUIRE(RequireRoot());
  std::string dist_db = ReadFile(inst_.dist() + "/ls-R");
  RunResult r = Launch(inst_, {"glyfolsr", inst_.dist()}, {.as_nobody = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "glyfolsr: " + inst_.dist() + ": directory not writable. Skipping...\n");
  EXPECT_EQ(ReadFile(inst_.dist() + "/ls-R"), dist_db);

  // A writable tree whose database is not: the update is refused.
  ChownTree(inst_.local());
  ASSERT_EQ(chown((inst_.local() + "/ls-R").c_str(), 0, 0), 0);
  std::string local_db = ReadFile(inst_.local() + "/ls-R");
  r = Launch(inst_, {"glyfoupd", inst_.local(), "README"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "glyfoupd: " + inst_.local() + "/ls-R unwritable.\n");
  EXPECT_EQ(ReadFile(inst_.local() + "/ls-R"), local_db);

  // glyfodir below a read-only directory names the directory it failed on.
  r = Launch(inst_, {"glyfodir", inst_.dist() + "/fonts/new"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, inst_.dist() + "/fonts/new: Permission denied\n")) << r.err;
  EXPECT_FALSE(Exists(inst_.dist() + "/fonts/new"));
  ExpectNothingLeft();
}

TEST_F(FaultTest, ReadOnlySystemTreeSendsTheFontToVariableFonts) {
  GLYFO_REQUIRE(RequireRoot(), RequireTeXTools());
  ChownTree(inst_.vartexfonts());
  RunResult r = Launch(inst_, {"glyfotfm", "gyrect10"}, {.as_nobody = true});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string tfm = inst_.vartexfonts() + "/tfm/public/glyfotest/gyrect10.tfm";
  EXPECT_EQ(r.out, tfm);
  EXPECT_EQ(TfToPl(tfm).status, 0);
  EXPECT_TRUE(Contains(ReadFile(inst_.vartexfonts() + "/ls-R"), "\ngyrect10.tfm\n"));
  ExpectNothingLeft();
}

// --- a full disk: writes beyond a file-size limit fail with EFBIG --------

TEST_F(FaultTest, FullDiskDuringTheCaptureFileGivesNoResult) {
  // The font exists outside every tree: the run writes only its capture file.
  std::string dest = inst_.root() + "/outside/a-rather-long-directory-name";
  WriteFile(dest + "/dpi600/gyrect10.pk", MinimalPk());
  RunResult r = Launch(
      inst_, {"glyfopk", "--mag", "1", "--dpi", "600", "--destdir", dest, "gyrect10"},
      {.file_size_limit = 16});
  // Never a success with a cut or missing path.
  if (r.status == 0) {
    EXPECT_EQ(r.out, dest + "/dpi600/gyrect10.pk");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "File too large")) << r.err;
  }
  EXPECT_EQ(ReadFile(dest + "/dpi600/gyrect10.pk"), MinimalPk());
  ExpectNothingLeft();
}

TEST_F(FaultTest, FullDiskDuringTheDatabaseAppendKeepsTheDatabaseWhole) {
  WriteFile(inst_.local() + "/a-file-with-a-long-name.tfm", "");
  std::string db = inst_.local() + "/ls-R";
  std::string before = ReadFile(db);
  RunResult r = Launch(inst_, {"glyfoupd", inst_.local(), "a-file-with-a-long-name.tfm"},
                       {.file_size_limit = LimitAbove(db, 8)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.rfind("glyfoupd: " + db + ": ", 0) == 0) << r.err;
  EXPECT_EQ(ReadFile(db), before);
  ExpectNothingLeft();
}

TEST_F(FaultTest, FullDiskDuringARebuildKeepsTheOldDatabase) {
  for (int i = 0; i < 50; ++i)
    WriteFile(inst_.local() + "/dir/file" + std::to_string(i), "");
  std::string db = inst_.local() + "/ls-R";
  std::string before = ReadFile(db);
  RunResult r = Launch(inst_, {"glyfolsr", inst_.local()}, {.file_size_limit = 200});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "File too large")) << r.err;
  EXPECT_EQ(ReadFile(db), before);
  ExpectNothingLeft();
}

TEST_F(FaultTest, FullDiskDuringAFontInstallLeavesNoPartialFont) {
  std::string db = inst_.dist() + "/ls-R";
  std::string before = ReadFile(db);
  for (rlim_t limit : {rlim_t{200}, rlim_t{2000}, rlim_t{6000}}) {
    RunResult r = Launch(inst_, {"glyfopk", "--mag", "1", "--dpi", "600", "gyrect10"},
                         {.file_size_limit = limit});
    std::string pk =
        inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
    if (r.status == 0) {
      // A run that fitted must have delivered a whole, valid font.
      EXPECT_EQ(r.out, pk);
      EXPECT_EQ(PkType(pk).status, 0) << limit;
      unlink(pk.c_str());
      WriteFile(db, before);
    } else {
      EXPECT_EQ(r.status, 1) << limit << r.err;
      EXPECT_EQ(r.out, "");
      // A font installed before the database append failed is whole.
      if (Exists(pk)) {
        EXPECT_EQ(PkType(pk).status, 0) << limit;
      }
      EXPECT_EQ(ReadFile(db), before) << limit;
      unlink(pk.c_str());
    }
    ExpectNothingLeft();
  }
}

// --- temporary directory and start directory ------------------------------

TEST_F(FaultTest, TemporaryDirectoryThatCannotBeCreated) {
  std::string file = inst_.root() + "/plainfile";
  WriteFile(file, "");
  RunResult r =
      Launch(inst_, {"glyfotex", "a", "b", "c"}, {.env = {{"TMPDIR", file + "/tmp"}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.rfind(file + "/tmp/gy", 0) == 0) << r.err;
  EXPECT_TRUE(Contains(r.err, ": Not a directory\n")) << r.err;
  EXPECT_EQ(ReadFile(file), "");
}

TEST_F(FaultTest, StartDirectoryThatRefusesTheFailedLog) {
  GLYFO_REQUIRE(RequireRoot(), RequireTeXTools());
  // The run is unprivileged; the start directory (home) belongs to root.
  ChownTree(inst_.vartexfonts());
  RunResult r = Launch(inst_, {"glyfotfm", "gybroken10"}, {.as_nobody = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err,
                       "glyfotfm: `mf \"\\mode:=ljfour; mag:=1; nonstopmode; input "
                       "gybroken10\"' failed.\n"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "Permission denied")) << r.err;
  EXPECT_EQ(ListDir(inst_.home()), std::vector<std::string>());
  ExpectNothingLeft();
}

// --- closed standard descriptors ------------------------------------------

TEST_F(FaultTest, ClosedStandardDescriptorsSendNothingIntoOurFiles) {
  GLYFO_REQUIRE(RequireTeXTools());
  // With descriptor 2 closed, the refused database must not receive the
  // message about itself.
  std::string db = inst_.local() + "/ls-R";
  WriteFile(db, "not a database\n");
  WriteFile(inst_.local() + "/x.tfm", "");
  RunResult update = Launch(inst_, {"glyfoupd", inst_.local(), "x.tfm"}, {.closed = {2}});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.err, "");  // descriptor 2 really was closed: no message got out
  EXPECT_EQ(ReadFile(db), "not a database\n");

  // With descriptors 0, 1 and 2 closed, a rebuild writes a clean database.
  WriteFile(inst_.local() + "/sub/y.tfm", "");
  EXPECT_EQ(Launch(inst_, {"glyfolsr", inst_.local()}, {.closed = {0, 1, 2}}).status, 0);
  std::string listing = ReadFile(db);
  EXPECT_EQ(listing.rfind(std::string(kMagic) + "/dev/null\n", 0), 0u) << listing;
  EXPECT_TRUE(Contains(listing, "\n./sub:\ny.tfm\n")) << listing;

  // With descriptor 1 closed, a generated font and its database hold nothing
  // of the result.
  std::string pk_path =
      inst_.dist() + "/fonts/pk/ljfour/public/glyfotest/dpi600/gyrect10.pk";
  RunResult r = Launch(inst_, {"glyfopk", "--mag", "1", "--dpi", "600", "gyrect10"},
                       {.closed = {1}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PkType(pk_path).status, 0);
  std::string dist_db = ReadFile(inst_.dist() + "/ls-R");
  EXPECT_EQ(dist_db.rfind(kMagic, 0), 0u);
  EXPECT_FALSE(Contains(dist_db, pk_path)) << dist_db;
  ExpectNothingLeft();
}

}  // namespace
}  // namespace glyfo::test
