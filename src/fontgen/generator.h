// Steps the generating commands share: building child commands, Metafont
// runs, and installing a finished file into its destination directory.
#pragma once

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
// Prints "%s: Running %s\n" on standard error and runs the command in the
// current directory. Returns RunCommand's result.
int RunShown(const ChildCommand& command);

// Installs `work_file` (a path in the work directory) as `final_name` in
// `dest_dir`, reached below its root without following other users' links:
// the file gets the mode 0644 masked by the directory's mode on its
// descriptor and takes its final name in one step that never replaces (a
// file that another run installed first stays untouched, and ours is
// dropped); no temporary name shows in the directory. `temp_prefix` is no
// longer used. The database of the tree is updated either way. Returns the
// installed path. Ends the run on any failure.
std::string InstallFile(const std::string& work_file, const std::string& dest_dir,
                        const std::string& final_name, const std::string& temp_prefix);

// When `target` (the file as `dest_dir`/`name` spells it) already exists:
// says so, makes it the result, registers `name` in the database and
// returns true. Nothing is generated then.
bool UseExistingFile(const std::string& target, const std::string& dest_dir,
                     const std::string& name);
// Makes the destination directory below its root, one component at a time
// on descriptors, following only links that root or the running user owns;
// otherwise ends the run with a message naming the failed component and
// "glyfodir ... failed", status 1.
// With `may_fall_back` (the PK and TFM makers), a destination below the
// variable-fonts directory that can't be made or written moves below the
// start directory instead, with a warning. Returns the directory in use.
std::string MakeDestination(const std::string& dest_dir, bool may_fall_back);

// `path` made absolute against the current directory.
std::string AbsolutePath(const std::string& path);

}  // namespace glyfo
