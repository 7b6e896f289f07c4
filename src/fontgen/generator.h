// Steps the generating commands share: building child commands, Metafont
// runs, and installing a finished file into its destination directory.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "fontgen/fontcheck.h"
#include "fs/fd.h"

namespace glyfo {

// A child command: the argument vector it is started with, and the text
// that messages show for it.
struct ChildCommand {
  std::vector<std::string> argv;
  std::string text;
};

// The Metafont generation run: mf with its whole input as one argument,
// shown as mf "\mode:=MODE; mag:=MAG; nonstopmode; input NAME".
ChildCommand MetafontCommand(const std::string& mode, const std::string& mag,
                             const std::string& name);
// True when `mode` may stand as Metafont's mode: letters and underscores,
// as Metafont's mode names are, or nothing (no mode: the table decides).
bool IsMetafontModeName(const std::string& mode);
// True when `mag` is a magnification as callers write it: numbers, blanks,
// + - * / ( ), the backslash that does nothing in Metafont, and the word
// magstep. Any other word may name a Metafont command (input, scantokens).
bool IsMagnification(const std::string& mag);
// Both values go into Metafont's first line, "\mode:=MODE; mag:=MAG; ...":
// false after "invalid mode `...'." or "invalid magnification `...'." when
// one of them could change the program Metafont runs.
bool CheckMetafontValues(const std::string& mode, const std::string& mag);
// A command from a template such as "gsftopk $NAME $DPI": split into words
// at blanks first, then each word expanded on its own, so that no value can
// add, remove or split arguments. Shown as the expanded words joined by blanks.
ChildCommand TemplateCommand(const std::string& words);
// gftopk converting `gf_name` into `pk_name`, both in the current directory.
ChildCommand GfToPkCommand(const std::string& gf_name, const std::string& pk_name);
// Runs a gftopk command, which loads no database; its status: 0 on success,
// -1 (after a message) when it can't be started, any other value when it
// failed.
int RunGfToPk(const ChildCommand& gftopk);
// Prints "%s: Running %s\n" on standard error and runs the command in the
// current directory. Returns RunCommand's result.
int RunShown(const ChildCommand& command);
// Reports a generator's non-zero status: true when the run has failed,
// false when the errors were only strange paths and the run goes on. A
// generator that can't be started is named as itself (mf, ps2pk, the
// configured converter).
bool GeneratorFailed(int status, const ChildCommand& command);

// Installs `work_file` (a path in the work directory) as `final_name` in
// `dest_dir`, reached below its root without following other users' links:
// the file's data is synced, it gets the mode 0644 masked by the
// directory's mode on its descriptor and takes its final name in one step
// that never replaces (a file that another run installed first stays
// untouched, and ours is dropped), unless `replace` (a damaged font found
// there before) or the file found there is no whole font of `kind` (then
// ours takes its place in one rename). No temporary name shows in the
// directory. The directory is synced, then the database of the tree is
// updated either way (ListResult). Returns the installed path; nullopt
// after a message when the file could not be installed.
std::optional<std::string> InstallFile(const std::string& work_file,
                                       const std::string& dest_dir,
                                       const std::string& final_name,
                                       FontKind kind = FontKind::kOther,
                                       bool replace = false);
// Opens the destination directory `dest_dir` below its root for an install,
// making it again once when a failed run elsewhere removed it meanwhile.
// An invalid Fd after a message when it can't be reached.
Fd OpenInstallDirectory(const std::string& dest_dir);
// The mode an installed file gets: 0644 masked by the directory's mode.
mode_t InstalledMode(int dir_fd);

// Adds the file `name` in `dest_dir`, which is the run's result at `path`,
// to the ls-R of its tree. A database that can't take the entry (its lock
// refused or held too long, a failed write) does not fail the run: the file
// is there all the same, so a warning says that the next glyfolsr lists it.
void ListResult(const std::string& dest_dir, const std::string& name,
                const std::string& path);

enum class ExistingFile { kAbsent, kUsed, kFailed, kDamaged };
// When `target` (the file as `dest_dir`/`name` spells it) already exists and
// is a whole font of `kind`: says so, makes it the result (both with
// separators normalised) and registers `name` in the database with
// ListResult (kUsed; kFailed after a message when the result can't be
// written). Nothing is generated then. kAbsent when there is no such file;
// kDamaged, after saying so, when it is not whole: the caller makes it anew
// and installs it with `replace`.
ExistingFile UseExistingFile(const std::string& target, const std::string& dest_dir,
                             const std::string& name, FontKind kind = FontKind::kOther);
// Says that the font at `path` is damaged and will be made anew.
void ReportDamaged(const std::string& path);
// Makes the destination directory below its root, one component at a time
// on descriptors, following only links that root or the running user owns.
// Returns the directory in use; nullopt after a message naming the failed
// component and "glyfodir ... failed". With `may_fall_back` (the PK and TFM
// makers), a destination below the variable-fonts directory that can't be
// made or written moves below the start directory instead, with a warning.
std::optional<std::string> MakeDestination(const std::string& dest_dir,
                                           bool may_fall_back);

}  // namespace glyfo
