#ifndef TABVET_TRANSLATOR_TEST_SUPPORT_H_
#define TABVET_TRANSLATOR_TEST_SUPPORT_H_

#include <cstdio>
#include <string>
#include <vector>

// Helpers shared by the translator's tests: an anonymous file to write
// lines into and the lines read back.

/// Reads the whole of an open file from its start and splits it into lines
/// (the line feeds removed).
inline std::vector<std::string> lines_of(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::vector<std::string> lines;
  std::string line;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

/// The lines of the file at path; empty when it cannot be read.
inline std::vector<std::string> lines_of_path(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return {};
  std::vector<std::string> lines = lines_of(file);
  std::fclose(file);
  return lines;
}

/// The pen table of the worked example: units inches, one substitution 'a' to
/// 'b', a top-level roads (level .eq. 5, color 3) and its child major (weight
/// .in. 2-4, tag_name 't', weight 6), all priorities 0, both plotted.
inline const std::vector<std::string> kWorkedExampleLines = {
    "",
    "units = inches",
    "",
    "if (characters .eq. 'a') then",
    "    characters = 'b'",
    "endif",
    "",
    "! roads.major",
    "tag_name = 't'",
    "if (weight .in. 2-4) then",
    "    if (level .eq. 5) then",
    "        ignore_element = .false.",
    "        weight = 6",
    "        stop",
    "    endif",
    "endif",
    "        tag_name = ''",
    "",
    "! roads",
    "if (level .eq. 5) then",
    "    ignore_element = .false.",
    "    color = 3",
    "    stop",
    "endif",
};

#endif  // TABVET_TRANSLATOR_TEST_SUPPORT_H_
