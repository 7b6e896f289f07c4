// Steps the generating commands share: building child commands, Metafont
// runs, and installing a finished file into its destination directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
// A command from a template such as "gsftopk $NAME $DPI": split into words
// at blanks first, then each word expanded on its own, so that no value can
// add, remove or split arguments. Shown as the expanded words joined by blanks.
ChildCommand TemplateCommand(const std::string& words);
// gftopk converting `gf_name` into `pk_name`, both in the current directory.
ChildCommand GfToPkCommand(const std::string& gf_name, const std::string& pk_name);
// Runs a gftopk command; its status: 0 on success, -1 (after a message)
// when it can't be started, any other value when it failed.
int RunGfToPk(const ChildCommand& gftopk);
// Prints "%s: Running %s\n" on standard error and runs the command in the
// current directory. Returns RunCommand's result.
int RunShown(const ChildCommand& command);

// Installs `work_file` (a path relative to the current directory) as
// `final_name` in `dest_dir`: the file is first moved in under a new
// exclusive temporary name made from `temp_prefix` and six random
// characters, gets the mode 0644 masked by the directory's mode, and then
// takes its final name only when no file of that name exists there (a file
// that another run installed first stays untouched, and ours is removed).
// The database of the tree is updated either way. Returns the installed
// path with separators normalised; nullopt after a message on any failure.
std::optional<std::string> InstallFile(const std::string& work_file,
                                       const std::string& dest_dir,
                                       const std::string& final_name,
                                       const std::string& temp_prefix);

enum class ExistingFile { kAbsent, kUsed, kFailed };
// When `target` (the file as `dest_dir`/`name` spells it) already exists:
// says so, makes it the result (both with separators normalised) and
// registers `name` in the database (kUsed; kFailed after a message when
// that fails). Nothing is generated
// then. kAbsent when there is no such file.
ExistingFile UseExistingFile(const std::string& target, const std::string& dest_dir,
                             const std::string& name);
// Makes the destination directory; false after "glyfodir ... failed" when it
// is not a directory afterwards (another run may have made it meanwhile).
bool MakeDestination(const std::string& dest_dir);

}  // namespace glyfo
