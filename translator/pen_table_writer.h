#ifndef TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_
#define TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_

#include <string>
#include <vector>

#include "featuretable/feature_model.h"
#include "translator/criterion_text.h"

// Writes the pen table equivalent to a loaded feature table: the global
// lines, the character substitutions, the value maps and one block of nested
// conditions per feature, later and deeper features first so that the first
// matching block wins.

// Results of write_pen_table besides kWriteFailed (9) and kNestingTooDeep (51).
constexpr int kPenTableOk = 0;
constexpr int kPenTableCannotOpen = 6;
constexpr int kPenTableCannotClose = 11;

/// Writes the pen table for table into the text file at path, creating or
/// truncating it; stores the priorities differ flag in the table's global
/// flags. Returns 0; 6 when the file cannot be opened (message
/// kMsgFileCannotOpen); 9 when a line cannot be written (kMsgFileCannotWrite,
/// after closing); 11 when only the close fails (kMsgFileCannotClose); 51
/// when a feature's conditions nest too deep (kMsgNestingTooDeep). The file
/// is closed whenever it was opened; lines already written stay.
int write_pen_table(FeatureTable* table, const char* path);

/// Writes the same pen table into *text instead of a file, and when origins
/// is not null one origin per line of the text: the feature written there
/// (its dotted name) and the line of the table's places it came from. A
/// criterion of an ancestor's, repeated in a feature's block, names the
/// ancestor's line; the comment, stop, endifs and tag resets of a block name
/// the feature's "name:" line; the global, substitution and value-map lines
/// their own lines. Where a line copies a value as it was written, the origin
/// gives the value's columns too. Returns 0, or 51 after kMsgNestingTooDeep;
/// the text then holds what was written up to there.
int write_pen_text(FeatureTable* table, std::string* text, std::vector<PenLineOrigin>* origins);

#endif  // TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_
