#ifndef TABVET_CHECK_DIAGNOSTIC_TEST_SUPPORT_H_
#define TABVET_CHECK_DIAGNOSTIC_TEST_SUPPORT_H_

#include <cstddef>

#include <gtest/gtest.h>

#include "check/diagnostic.h"

// For the tests of whatever carries a diagnostic record from one place to
// another (JSON lines, worker processes).
namespace diagnostic_test {

/// Compares every field of two records, naming the one that differs.
inline void expect_same(const Diagnostic& expected, const Diagnostic& actual) {
  EXPECT_EQ(expected.path, actual.path);
  EXPECT_EQ(expected.line, actual.line);
  EXPECT_EQ(expected.column, actual.column);
  EXPECT_EQ(expected.end_line, actual.end_line);
  EXPECT_EQ(expected.end_column, actual.end_column);
  EXPECT_EQ(expected.severity, actual.severity);
  EXPECT_EQ(expected.code, actual.code);
  EXPECT_EQ(expected.text, actual.text);
  EXPECT_EQ(expected.detail, actual.detail);
  EXPECT_EQ(expected.arguments, actual.arguments);
  ASSERT_EQ(expected.related.size(), actual.related.size());
  for (std::size_t i = 0; i < expected.related.size(); ++i) {
    EXPECT_EQ(expected.related[i].path, actual.related[i].path) << "related " << i;
    EXPECT_EQ(expected.related[i].line, actual.related[i].line) << "related " << i;
    EXPECT_EQ(expected.related[i].column, actual.related[i].column) << "related " << i;
    EXPECT_EQ(expected.related[i].text, actual.related[i].text) << "related " << i;
  }
}

}  // namespace diagnostic_test

#endif  // TABVET_CHECK_DIAGNOSTIC_TEST_SUPPORT_H_
