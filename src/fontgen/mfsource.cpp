// glyfomf: the Metafont driver source of one font of a generated family.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/kpse.h"
#include "base/paths.h"
#include "fontgen/fontgen.h"
#include "fontgen/generator.h"
#include "fs/belowroot.h"
#include "fs/dirstack.h"
#include "fs/fd.h"
#include "fs/filetest.h"
#include "fs/move.h"
#include "fs/publish.h"
#include "fs/sync.h"
#include "naming/naming.h"
#include "process/progname.h"
#include "process/result.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

// The wn fonts are generated from the lh sources of the same name.
std::string LhName(const std::string& name) {
  return "lh" + name.substr(2);
}

// The family's root file: "b-" + root, else the lh source for a wn font, else
// the root itself. False after a message when there is none.
bool CheckRootFile(const std::string& name, const std::string& rootname) {
  std::string rootfile = kpse::FindFile("b-" + rootname + ".mf", kpse::Format::kMf);
  if (!TestFile('n', rootfile)) {
    std::string fallback = StartsWithNoCase(rootname, "wn") ? LhName(name) : rootname;
    rootfile = kpse::FindFile(fallback + ".mf", kpse::Format::kMf);
  }
  if (TestFile('z', rootfile)) {
    std::fprintf(stderr, "%s: empty or non-existent rootfile!\n", progname.c_str());
    return false;
  }
  if (!TestFile('f', rootfile)) {
    std::fprintf(stderr, "%s: rootfile %s does not exist!\n", progname.c_str(),
                 rootfile.c_str());
    return false;
  }
  return true;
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
  if (StartsWithNoCase(name, "ec") || StartsWithNoCase(name, "tc")) {
    return "if unknown exbase: input exbase fi;\ngensize:=" + size + ";\ngenerate " +
           rootname + ";\n";
  }
  if (StartsWithNoCase(name, "dc")) {
    return "if unknown dxbase: input dxbase fi;\ngensize:=" + size + ";\ngenerate " +
           rootname + ";\n";
  }
  if (StartsWithNoCase(name, "wn")) return "wncoding:=1;\ninput " + LhName(name) + ";\n";
  return "design_size := " + size + ";\ninput b-" + rootname + ";\n";
}

// Writes `content` into the new file `name` in the work directory (the
// current directory). False after a message naming `destdir` on failure.
bool WriteWorkSource(const std::string& destdir, const std::string& name,
                     const std::string& content) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "%s: can't create temp filename in %s.\n", progname.c_str(),
                 destdir.c_str());
    return false;
  }
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    std::fprintf(stderr, "%s: can't write into temp filename %s.\n", progname.c_str(),
                 name.c_str());
    return false;
  }
  bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  // No sync here: publishing syncs whatever it puts under a final name.
  written = std::fflush(out) == 0 && written;
  int saved_errno = errno;
  written = std::fclose(out) == 0 && written;
  if (!written) {
    errno = errno != 0 ? errno : saved_errno;
    std::perror(ConcatPaths(destdir, name).c_str());
    return false;  // the work directory goes with the run
  }
  return true;
}

}  // namespace

bool MakeMfSource(const std::string& font) {
  if (kpse::Debug(512)) std::fprintf(stderr, "GlyfoMF:\n\tFONT: %s\n", font.c_str());
  std::string name, rootname, pointsize;
  SplitFontName(font, &name, &rootname, &pointsize);
  if (!CheckFontName(name, font)) return false;
  if (kpse::Debug(1024)) {
    std::fprintf(stderr, "name = %s, rootname = %s, pointsize = %s\n", name.c_str(),
                 rootname.c_str(), pointsize.c_str());
  }
  if (!CheckRootFile(name, rootname)) return false;

  std::string destdir = DirName(NameFont(name).mf_path);
  NormalizeSlashes(destdir);
  if (!MakeDestination(destdir, false)) return false;
  if (pointsize.empty()) {
    std::fprintf(stderr, "%s: no pointsize.\n", progname.c_str());
    return false;
  }

  std::string mfname = name + ".mf";
  std::string path = ConcatPaths(destdir, mfname);
  ExistingFile existing = UseExistingFile(path, destdir, mfname);
  if (existing != ExistingFile::kAbsent) return existing == ExistingFile::kUsed;
  std::string content = DriverContent(name, rootname, DesignSize(pointsize));
  if (!WriteWorkSource(destdir, mfname, content)) return false;
  Fd dir = OpenInstallDirectory(destdir);
  if (!dir.valid()) return false;
  // The new source replaces any file of that name that appeared meanwhile in
  // one rename: the name never stands empty.
  DirectorySyncs syncs;
  if (PublishFile(mfname, dir.get(), destdir, mfname, InstalledMode(dir.get()),
                  PublishMode::kReplace, &syncs) != Published::kDone)
    return false;
  ForgetCreatedDirectories();
  if (!syncs.SyncAll()) return false;
  if (!WriteResult(path)) return false;
  std::fprintf(stderr, "%s: %s: successfully generated.\n", progname.c_str(),
               path.c_str());
  ListResult(destdir, mfname, path);
  return true;
}

}  // namespace glyfo
