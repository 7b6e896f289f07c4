// The entry: installation check, options and the run.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/ascii.h"
#include "base/kpse.h"
#include "cli/program.h"
#include "cli/setup.h"
#include "process/progname.h"
#include "process/signals.h"
#include "process/terminate.h"
#include "settings/variables.h"

namespace glyfo {

namespace {

enum OptionIndex { kDebug, kHelp, kVersion, kDpi, kBdpi, kMag, kMfmode, kDestdir };
const option long_options[] = {
    {"debug", required_argument, nullptr, 0},
    {"help", no_argument, nullptr, 0},
    {"version", no_argument, nullptr, 0},
    {"dpi", required_argument, nullptr, 0},
    {"bdpi", required_argument, nullptr, 0},
    {"mag", required_argument, nullptr, 0},
    {"mfmode", required_argument, nullptr, 0},
    {"destdir", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

// The base resolution kpathsea is initialised with.
int BaseDpi() {
  std::optional<std::string> text = GetVal("FABRIKON_BASE_DPI");
  int dpi = text ? std::atoi(text->c_str()) : 0;
  return dpi != 0 ? dpi : 600;
}

// $TEXMFMAIN as one directory. Variable and brace expansion give the same
// directory as a full path expansion without loading every ls-R of the
// installation; only a value that is really a path list needs the latter.
std::string ExpandTexmfMain() {
  std::string value = kpse::BraceExpand("$TEXMFMAIN");
  bool plain = value.find(kpse::PathSeparator()) == std::string::npos &&
               value.find("//") == std::string::npos &&
               value.find("!!") == std::string::npos;
  if (!plain) return kpse::PathExpand("$TEXMFMAIN");
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

void CheckInstallation() {
  std::string root;
  if (std::optional<std::string> given = GetVal("GY_TEXMFMAIN")) {
    root = *given;
  } else {
    root = SetValDefault("GY_TEXMFMAIN", ExpandTexmfMain());
  }
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr,
                 "%s: $TEXMFMAIN is undefined or points to a non-existent directory;\n"
                 "%s: check your installation.\n",
                 progname.c_str(), progname.c_str());
    std::exit(1);
  }
}

void ApplyOption(const ProgramEntry& entry, int index, const char* value) {
  switch (index) {
    case kDebug:
      kpse::AddDebugBits(static_cast<unsigned>(std::atoi(value)));
      return;
    case kHelp:
      PrintUsage(entry);
      std::exit(0);
    case kVersion:
      std::fprintf(stderr, "%s of %s.\n", progname.c_str(),
                   kpse::VersionString().c_str());
      std::exit(0);
    default:
      break;
  }
  if (entry.options & kResolutionOptions) {
    if (index == kDpi) SetVal("DPI", value);
    if (index == kBdpi) SetVal("BDPI", value);
    if (index == kMag) SetVal("MAG", value);
    if (index == kMfmode && std::string(value) != "/") SetVal("MODE", value);
  }
  if ((entry.options & kDestdirOption) && index == kDestdir) SetVal("DEST", value);
}

// A descriptor 0, 1 or 2 that the caller left closed would be taken by the
// first file we open, and a result or a listing would land in that file.
void OpenStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

}  // namespace

void PrintUsage(const ProgramEntry& entry) {
  std::fprintf(stderr, "%s of %s\n", progname.c_str(), kpse::VersionString().c_str());
  std::fprintf(stderr, "Glyfo version %s\n", GLYFO_VERSION);
  std::fprintf(stderr, entry.usage_head, progname.c_str());
  std::fprintf(stderr, "\n");
  std::fputs(entry.usage_body, stderr);
}

void ParseArguments(std::vector<std::string>& argv, const ProgramEntry& entry) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  int argc = static_cast<int>(argv.size());
  opterr = 1;
  optind = 1;
  int index = 0;
  int result;
  while ((result = getopt_long_only(argc, args.data(), "", long_options, &index)) != -1) {
    if (result != 0) std::exit(1);  // the parser has printed its diagnostic
    ApplyOption(entry, index, optarg);
  }
  std::vector<std::string> operands{argv[0]};
  for (int i = optind; i < argc; ++i) operands.emplace_back(args[i]);
  argv = std::move(operands);
  int n = static_cast<int>(argv.size());
  std::string invoked = kpse::ProgramName();
  if (n < entry.min_args) {
    std::fprintf(stderr,
                 "%s: Missing argument(s).\nTry `%s --help' for more information.\n",
                 progname.c_str(), invoked.c_str());
    std::exit(1);
  }
  if (n > entry.max_args) {
    std::fprintf(stderr, "%s: Extra arguments", progname.c_str());
    for (int i = entry.max_args; i < n; ++i)
      std::fprintf(stderr, " \"%s\"", argv[i].c_str());
    std::fprintf(stderr, "\nTry `%s --help' for more information.\n", invoked.c_str());
    std::exit(1);
  }
  CheckInterrupt();
  RunSetUp();
}

int Main(int argc, char** argv) {
  OpenStandardDescriptors();
  // From the start, an interrupt is only recorded: the run then ends with
  // status 3 at the set-up's first safe point, or as soon as it has begun.
  InstallExitCleanUp();
  InstallSignalHandlers();
  progname = argv[0] ? argv[0] : "glyfo";
  kpse::SetProgramName(progname.c_str());
  InitVariableTable();
  std::optional<std::string> mode = GetVal("FABRIKON_MODE");
  int dpi = BaseDpi();
  std::string prefix = UpperCaseCopy(progname);
  const ProgramEntry* entry = FindProgram(kpse::ProgramName());
  if (entry && !entry->searches_files) kpse::ReadConfigurationWithoutDatabases();
  kpse::InitProg(prefix, dpi, mode);
  if (!entry) {
    std::fprintf(stderr, "This program was incorrectly copied to the name %s\n",
                 progname.c_str());
    return 1;
  }
  progname = entry->command_name;
  CheckInstallation();
  std::vector<std::string> args(argv, argv + argc);
  ParseArguments(args, *entry);
  Terminate(entry->handler(args));
}

}  // namespace glyfo
