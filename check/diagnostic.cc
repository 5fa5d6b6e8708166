/*
 * Gives each severity the lowercase name the JSON writer uses.
 */
#include "check/diagnostic.h"

const char* severity_name(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}
