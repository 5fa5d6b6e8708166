#ifndef TABVET_TABKIT_TRANSLATE_H_
#define TABVET_TABKIT_TRANSLATE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "driver/memory_compile.h"
#include "tabkit/tabkit.h"

// "tabkit translate": the pen table a feature table becomes, so that its
// author can read what tabvet compiles or move to pen tables. It is the
// translation tabvet makes before every compile of a feature table, done in
// memory: the same bytes as tabvet's temporary pen table, in the table's own
// code page (nothing is decoded).

// What translating an input came to.
enum class TranslateOutcome {
  kTranslated,       // a feature table, translated whole
  kNotFeatureTable,  // the input does not start as a feature table does
  kNotLoaded,        // a feature table that the loader refused
  kPartial,          // the translation stopped part-way (a feature nests too deep)
};

// The translation of one input.
struct Translation {
  TranslateOutcome outcome = TranslateOutcome::kNotFeatureTable;
  std::string pen_text;                  // the pen table, as far as it was written
  std::vector<CompileMessage> messages;  // the loader's and translator's messages, in
                                         // order: line is the feature table's line, 0 for none
};

/// Loads the feature table in bytes[0..size) as tabvet does (a byte-order
/// mark and cmd's end mark are skipped) and writes the pen table it becomes
/// into result->pen_text. name is what messages call the input; nothing is
/// opened under it and nothing is printed. Returns true for kTranslated.
bool translate_feature_table(const std::string& name, const unsigned char* bytes, std::size_t size,
                             Translation* result);

/// "tabkit translate TABLE [-o FILE]": the pen table on standard output, or
/// in FILE, which is replaced only once the whole translation is there. An
/// input that is not a feature table, does not load or is not translated
/// whole is status 2 with its messages, and no output; so is an output that
/// cannot be written (FILE keeps its old content).
int run_translate(CommandRun* run);

#endif  // TABVET_TABKIT_TRANSLATE_H_
