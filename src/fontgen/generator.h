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

// Runs a child that searches for no file (every file it reads is named by
// its path) as RunCommand does, with TEXMFDBS naming no tree in its
// environment: as a kpathsea program it then loads no ls-R database, which
// costs seconds in a large installation.
int RunWithoutDatabases(const std::vector<std::string>& argv);

// Sets TEXMFDBS to a value naming no tree for the children started while it
// lives, and gives the variable back its value (or absence) afterwards.
class NoDatabasesForChildren {
 public:
  NoDatabasesForChildren();
  ~NoDatabasesForChildren();
  NoDatabasesForChildren(const NoDatabasesForChildren&) = delete;
  NoDatabasesForChildren& operator=(const NoDatabasesForChildren&) = delete;

 private:
  bool was_set_;
  std::string saved_;
};

// Installs `work_file` (a path relative to the current directory) as
// `final_name` in `dest_dir`: the file is first moved in under a new
// exclusive temporary name made from `temp_prefix` and six random
// characters, gets the mode 0644 masked by the directory's mode, and then
// takes its final name only when no file of that name exists there (a file
// that another run installed first stays untouched, and ours is removed).
// The database of the tree is updated either way. Returns the installed
// path with separators normalised. Ends the run on any failure.
std::string InstallFile(const std::string& work_file, const std::string& dest_dir,
                        const std::string& final_name, const std::string& temp_prefix);

// When `target` (the file as `dest_dir`/`name` spells it) already exists:
// says so, makes it the result, registers `name` in the database and
// returns true. Nothing is generated then.
bool UseExistingFile(const std::string& target, const std::string& dest_dir,
                     const std::string& name);
// Makes the destination directory, or ends the run with "glyfodir ... failed"
// when it is not a directory afterwards (another run may have made it meanwhile).
void MakeDestination(const std::string& dest_dir);

// `path` made absolute against the current directory.
std::string AbsolutePath(const std::string& path);

}  // namespace glyfo
