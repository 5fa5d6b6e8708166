#ifndef TABVET_TABKIT_TEST_COMMAND_H_
#define TABVET_TABKIT_TEST_COMMAND_H_

#include "tabkit/tabkit.h"

// "tabkit test": runs a table on every case of a cases file (tabkit/cases.h)
// and checks what it assigned, like the unit tests of a program; with
// --coverage it also lists what no case ran (tabkit/coverage.h), and with
// --coverage-html it writes that as a page. docs/evaluation.md shows a run.

/// "tabkit test TABLE CASES.csv [--coverage] [--coverage-html DIR]":
/// status 0 when every case passed, 1 when one failed, 2 when the table or
/// the cases file cannot be used or for bad usage.
int run_test(CommandRun* run);

#endif  // TABVET_TABKIT_TEST_COMMAND_H_
