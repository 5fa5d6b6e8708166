#ifndef TABVET_TABKIT_FILE_WALK_H_
#define TABVET_TABKIT_FILE_WALK_H_

// The files `tabkit check` is given: the files named on its command line,
// whatever their names, and the tables found in the folders named there.

#include <string>
#include <string_view>
#include <vector>

// One file to check.
struct WalkedFile {
  std::string path;    // as given, or the folder's path and the names below it joined with '/'
  bool named = false;  // named on the command line, not found in a folder
};

// What a walk found.
struct Walk {
  std::vector<WalkedFile> files;      // in the order found
  std::vector<std::string> problems;  // "PATH: cannot read the folder: why"
};

/// Whether a file in a folder is a table to check by its name: it ends in
/// .pt, .tbl or .ft, in any case.
bool is_table_name(std::string_view name);

/// Walks paths (UTF-8 words of the command line) into *walk: a path that is
/// a folder adds the tables below it, without following symbolic links and
/// leaving out folders whose names start with a dot; any other path is a
/// file to check (reading it says whether it can be).
void walk_paths(const std::vector<std::string>& paths, Walk* walk);

#endif  // TABVET_TABKIT_FILE_WALK_H_
