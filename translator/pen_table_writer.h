#ifndef TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_
#define TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_

#include "featuretable/feature_model.h"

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

#endif  // TABVET_TRANSLATOR_PEN_TABLE_WRITER_H_
