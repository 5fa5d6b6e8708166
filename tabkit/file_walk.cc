#include "tabkit/file_walk.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The endings of the tables a folder walk picks, in lower case.
constexpr std::string_view kTableEndings[] = {".pt", ".tbl", ".ft"};

// The path of UTF-8 text.
fs::path path_of(const std::string& text) {
#ifdef _WIN32
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(text);
#endif
}

// The UTF-8 text of a path's last part.
std::string name_of(const fs::path& path) {
#ifdef _WIN32
  std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
#else
  return path.filename().string();
#endif
}

// Whether a folder's path as given ends with a separator ("tables/", and on
// Windows "tables\" too), which the names below it then follow directly.
bool ends_with_separator(const std::string& path) {
#ifdef _WIN32
  if (path.ends_with('\\') || path.ends_with(':'))
    return true;
#endif
  return path.ends_with('/');
}

// Adds the tables below folder, shown as display, to *walk.
void walk_folder(const fs::path& folder, const std::string& display, Walk* walk) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    walk->problems.push_back(display + ": cannot read the folder: " + error.message());
    return;
  }
  const std::string prefix = ends_with_separator(display) ? display : display + "/";
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::string name = name_of(entry.path());
    // symlink_status: a link is never followed, to a file or to a folder.
    fs::file_status status = entry.symlink_status(error);
    if (error)
      continue;
    if (fs::is_directory(status)) {
      if (!name.starts_with('.'))
        walk_folder(entry.path(), prefix + name, walk);
    } else if (fs::is_regular_file(status) && is_table_name(name)) {
      walk->files.push_back({prefix + name, false});
    }
  }
  if (error)
    walk->problems.push_back(display + ": cannot read the folder: " + error.message());
}

}  // namespace

bool is_table_name(std::string_view name) {
  for (std::string_view ending : kTableEndings) {
    if (name.size() <= ending.size())
      continue;
    std::string_view tail = name.substr(name.size() - ending.size());
    bool same = true;
    for (std::size_t i = 0; i < ending.size(); ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
      same = same && c == ending[i];
    }
    if (same)
      return true;
  }
  return false;
}

void walk_paths(const std::vector<std::string>& paths, Walk* walk) {
  for (const std::string& path : paths) {
    std::error_code error;
    fs::path target = path_of(path);
    if (fs::is_directory(target, error))
      walk_folder(target, path, walk);
    else
      walk->files.push_back({path, true});
  }
}
