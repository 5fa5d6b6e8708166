#include "check/warnings.h"

bool apply_warning_switch(std::string_view word, WarningSwitches* switches, std::string* problem) {
  if (word == "-Werror") {
    switches->as_errors = true;
    return true;
  }
  *problem = "unknown warning \"" + std::string(word) + "\"";
  return false;
}

void add_source_warnings(const std::string&, std::string_view, bool, const WarningSwitches&,
                         std::vector<Diagnostic>*) {}
