// glyfomf: the Metafont driver source of one font of a generated family.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/program.h"
#include "driver/setup.h"
#include "driver/terminate.h"
#include "fileutil/belowroot.h"
#include "fileutil/filetest.h"
#include "fileutil/move.h"
#include "fileutil/publish.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "lsr/database.h"
#include "naming/naming.h"
#include "stackenv/command.h"
#include "stackenv/stackenv.h"
#include "variables/kpse.h"
#include "variables/paths.h"
#include "variables/variables.h"

namespace glyfo {

namespace {

bool BeginsWith(const std::string& name, const char* prefix) {
  return name.size() >= 2 && EqualNoCase(name.substr(0, 2), prefix);
}

// The wn fonts are generated from the lh sources of the same name.
std::string LhName(const std::string& name) {
  return "lh" + name.substr(2);
}

// The family's root file: "b-" + root, else the lh source for a wn font, else
// the root itself. Ends the run when there is none.
void CheckRootFile(const std::string& name, const std::string& rootname) {
  std::string rootfile = kpse::FindFile("b-" + rootname + ".mf", kpse::Format::kMf);
  if (!TestFile('n', rootfile)) {
    std::string fallback = BeginsWith(rootname, "wn") ? LhName(name) : rootname;
    rootfile = kpse::FindFile(fallback + ".mf", kpse::Format::kMf);
  }
  if (TestFile('z', rootfile)) {
    std::fprintf(stderr, "%s: empty or non-existent rootfile!\n", progname.c_str());
    Terminate(1);
  }
  if (!TestFile('f', rootfile)) {
    std::fprintf(stderr, "%s: rootfile %s does not exist!\n", progname.c_str(),
                 rootfile.c_str());
    Terminate(1);
  }
}

// The design size that the digits at the end of a font name stand for.
std::string DesignSize(const std::string& pointsize) {
  if (pointsize.size() == 2) {
    if (pointsize == "12") return "10.95444";
    if (pointsize == "14") return "14.4";
    if (pointsize == "17") return "17.28";
    if (pointsize == "20") return "20.74";
    if (pointsize == "25") return "24.88";
  }
  if (pointsize.size() == 4 || pointsize.size() == 5) {
    return pointsize.substr(0, pointsize.size() - 2) + "." +
           pointsize.substr(pointsize.size() - 2);
  }
  return pointsize;
}

std::string DriverContent(const std::string& name, const std::string& rootname,
                          const std::string& size) {
  if (BeginsWith(name, "ec") || BeginsWith(name, "tc")) {
    return "if unknown exbase: input exbase fi;\ngensize:=" + size + ";\ngenerate " +
           rootname + ";\n";
  }
  if (BeginsWith(name, "dc")) {
    return "if unknown dxbase: input dxbase fi;\ngensize:=" + size + ";\ngenerate " +
           rootname + ";\n";
  }
  if (BeginsWith(name, "wn")) return "wncoding:=1;\ninput " + LhName(name) + ";\n";
  return "design_size := " + size + ";\ninput b-" + rootname + ";\n";
}

// Writes `content` into the new file `name` in the work directory (the
// current directory); ends the run on failure, reporting `destdir`.
void WriteWorkSource(const std::string& destdir, const std::string& name,
                     const std::string& content) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "%s: can't create temp filename in %s.\n", progname.c_str(),
                 destdir.c_str());
    Terminate(1);
  }
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    std::fprintf(stderr, "%s: can't write into temp filename %s.\n", progname.c_str(),
                 name.c_str());
    Terminate(1);
  }
  bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  written = std::fflush(out) == 0 && written;
  written = fsync(fileno(out)) == 0 && written;
  int saved_errno = errno;
  written = std::fclose(out) == 0 && written;
  if (!written) {
    errno = errno != 0 ? errno : saved_errno;
    std::perror(ConcatPaths(destdir, name).c_str());
    Terminate(1);  // the work directory goes with the run
  }
}

}  // namespace

void GlyfoMf(std::vector<std::string>& argv) {
  QuietStdio();
  MakeMfSource(argv[1]);
}

void MakeMfSource(const std::string& font) {
  if (kpse::Debug(512)) std::fprintf(stderr, "GlyfoMF:\n\tFONT: %s\n", font.c_str());
  std::string name, rootname, pointsize;
  SplitFontName(font, &name, &rootname, &pointsize);
  CheckFontName(name, font);
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "name = %s, rootname = %s, pointsize = %s\n", name.c_str(),
                 rootname.c_str(), pointsize.c_str());
  }
  CheckRootFile(name, rootname);

  NameFont(name);
  std::string destdir = DirName(ValueOf("GY_MFNAME"));
  MakeDestination(destdir, false);
  if (pointsize.empty()) {
    std::fprintf(stderr, "%s: no pointsize.\n", progname.c_str());
    Terminate(1);
  }

  std::string mfname = name + ".mf";
  std::string path = ConcatPaths(destdir, mfname);
  if (TestFile('r', path)) {
    std::fprintf(stderr, "%s: %s already exists.\n", progname.c_str(), path.c_str());
    WriteResult(path);
    UpdateDatabase(destdir, mfname);
    return;
  }
  WriteWorkSource(destdir, mfname, DriverContent(name, rootname, DesignSize(pointsize)));
  std::string failed_at;
  Fd dir = OpenDestinationDir(destdir, false, &failed_at);
  if (!dir.valid() && errno == ENOENT)
    dir = OpenDestinationDir(destdir, true, &failed_at);
  if (!dir.valid()) {
    std::fprintf(stderr, "%s: %s: %s\n", progname.c_str(), failed_at.c_str(),
                 std::strerror(errno));
    Terminate(1);
  }
  struct stat status;
  mode_t mode = fstat(dir.get(), &status) == 0 ? (status.st_mode & 0644) : 0644;
  // The new source replaces any file of that name that appeared meanwhile in
  // one rename: the name never stands empty.
  if (PublishFile(mfname, dir.get(), destdir, mfname, mode, true) != Published::kDone)
    Terminate(1);
  ForgetCreatedDirectories();
  WriteResult(path);
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               path.c_str());
  UpdateDatabase(destdir, mfname);
}

}  // namespace glyfo
