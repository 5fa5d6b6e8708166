/*
 * Tests the worker protocol and the worker pool. Reports are encoded and read back in pieces of
 * several sizes. A line that is no record must stop the reader. Windows quoting is checked against
 * the expected command lines. The pool is run against real tabkit workers, a shell script that
 * answers one file and then exits, and a program that does not exist. The fixture writes 25
 * tables, cycling through six contents, and adds one missing path.
 */
#include "tabkit/workers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "check/diagnostic_test_support.h"
#include "tabkit/tabkit_test_support.h"

namespace {

// A report with every field of the record set, two diagnostics long.
FileReport full_report() {
  FileReport report;
  report.feature_table = true;
  report.error_class = 3;
  Diagnostic first;
  // Quotes, a non-ASCII letter and, further down, a backslash make the JSON encoding escape each
  // kind.
  first.path = "dir/roads \"main\".ft";
  first.line = 4;
  first.column = 7;
  first.end_line = 5;
  first.end_column = 2;
  first.code = "0DF2806C";
  first.text = "unknown word \"x\u00e9\"";
  first.detail = "line 12 of the pen table";
  first.arguments = {"4", "x\u00e9"};
  first.related = {{"dir/roads.ft", 2, 1, "feature roads.major"}};
  Diagnostic second;
  second.path = "dir/roads.ft";
  second.severity = Severity::Warning;
  second.code = "unused";
  second.text = "a line\\with a backslash";
  report.diagnostics = {first, second};
  return report;
}

using diagnostic_test::expect_same;

// Whether two reports say the same.
void expect_same(const FileReport& a, const FileReport& b) {
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.feature_table, b.feature_table);
  EXPECT_EQ(a.error_class, b.error_class);
  EXPECT_EQ(a.problem, b.problem);
  // ASSERT stops before the loop could index past the shorter list.
  ASSERT_EQ(a.diagnostics.size(), b.diagnostics.size());
  for (std::size_t i = 0; i < a.diagnostics.size(); ++i)
    expect_same(a.diagnostics[i], b.diagnostics[i]);
}

TEST(WorkerProtocol, ReportsComeBackWholeHoweverTheBytesArrive) {
  FileReport unreadable;
  unreadable.outcome = FileOutcome::kUnreadable;
  unreadable.problem = "cannot open it: No such file or directory";
  FileReport compiled;
  compiled.outcome = FileOutcome::kCompiled;
  // FileReport() is an empty checked report with no diagnostics.
  const std::vector<FileReport> sent = {full_report(), unreadable, compiled, FileReport()};
  std::string bytes;
  for (const FileReport& report : sent)
    bytes += encode_report(report);
  // Whole, in pieces of 1 and 7 bytes: a line split anywhere is joined again.
  for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
    ReportReader reader;
    std::vector<FileReport> got;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      ASSERT_TRUE(read_reports(&reader, std::string_view(bytes).substr(at, piece), &got));
    ASSERT_EQ(got.size(), sent.size()) << "in pieces of " << piece;
    for (std::size_t i = 0; i < sent.size(); ++i)
      expect_same(got[i], sent[i]);
    // Every encoded line ends in a newline, so nothing is left half read.
    EXPECT_TRUE(reader.pending.empty());
  }
}

TEST(WorkerProtocol, ALineThatIsNoRecordStopsTheReader) {
  // The lines fail in different ways: one is not JSON, one has an unknown outcome name, one lacks
  // fields so at() throws, and one is not an outcome line and is refused as a diagnostic.
  const char* lines[] = {
      "Segmentation fault\n",
      "{\"outcome\":\"exploded\",\"feature_table\":false,\"error_class\":0,\"problem\":\"\"}\n",
      "{\"outcome\":\"checked\"}\n",
      "{\"path\":\"a.pt\"}\n",
  };
  for (const char* line : lines) {
    ReportReader reader;
    std::vector<FileReport> got;
    EXPECT_FALSE(read_reports(&reader, encode_report(FileReport()) + line + encode_report(FileReport()), &got))
        << line;
    // Only the report before the bad line arrives; once broken, the reader ignores the rest of the
    // input.
    EXPECT_EQ(got.size(), 1u) << line;
  }
}

TEST(WorkerProtocol, QuotesWindowsCommandLinesAsTheStartupCodeReadsThem) {
  struct Case {
    std::u16string word;
    std::u16string quoted;
  };
  // For example, a\"b has one backslash before a quote, which becomes 2*1+1 = 3 backslashes
  // followed by the escaped quote. The trailing backslash in "C:\my tables\" is doubled only
  // because a closing quote follows it.
  const Case cases[] = {
      {u"check", u"check"},
      {u"", u"\"\""},
      {u"C:\\Program Files\\tabkit.exe", u"\"C:\\Program Files\\tabkit.exe\""},
      {u"C:\\tables\\", u"C:\\tables\\"},
      {u"C:\\my tables\\", u"\"C:\\my tables\\\\\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"a\\\"b", u"\"a\\\\\\\"b\""},
      {u"Stra\u00dfe \u5730\u56f3", u"\"Stra\u00dfe \u5730\u56f3\""},
      {u"tab\there", u"\"tab\there\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows_command_line({c.word}), c.quoted);
  EXPECT_EQ(windows_command_line({u"a b", u"c", u""}), u"\"a b\" c \"\"");
}

// A folder of tables, good and broken, for the pool's tests.
class WorkerPoolTables : public testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::path(testing::TempDir()) / "workers_test";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const char* tables[] = {"weight = 3\n", "weight = \n", "if (level .eq. 2) then\ncolor = 1\n",
                            "weight = 4\nx = 1\n", "\x01\x00\x00\x00\x19\x00\x00\x00", "weight = 2\n"};
    // Paths t4, t10, t16 and t22 get the 8-byte content; its length is given explicitly because it
    // holds NUL bytes.
    for (int i = 0; i < 25; ++i) {
      std::string path = (root / ("t" + std::to_string(i) + ".pt")).string();
      tabkit_test::write_file(path, std::string(tables[i % 6], i % 6 == 4 ? 8 : std::strlen(tables[i % 6])));
      paths.push_back(path);
    }
    // The missing file is the 26th path and the last one.
    paths.push_back((root / "missing.pt").string());
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::filesystem::path root;
  std::vector<std::string> paths;
};

// Counts the reports the pool tells of.
void count(const FileReport&, void* context) { ++*static_cast<int*>(context); }

TEST_F(WorkerPoolTables, WorkersReportWhatThisProcessFinds) {
  std::vector<FileReport> here(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    check_file(paths[i], CheckOptions(), &here[i]);
  EXPECT_EQ(here[4].outcome, FileOutcome::kCompiled);
  EXPECT_EQ(here.back().outcome, FileOutcome::kUnreadable);
  EXPECT_FALSE(here[1].diagnostics.empty());
  // Each pool size must give the same reports as the in-process checks, whatever the batching.
  for (int workers : {1, 2, 3}) {
    WorkerPool pool;
    pool.program = TABKIT_PROGRAM;
    pool.arguments = {"check", "--worker", "--codepage", "1252"};
    pool.workers = workers;
    std::vector<FileReport> there;
    int told = 0;
    check_in_workers(paths, pool, &there, count, &told);
    // The progress function is called exactly once per file, lost or not.
    EXPECT_EQ(told, static_cast<int>(paths.size()));
    ASSERT_EQ(there.size(), here.size());
    for (std::size_t i = 0; i < here.size(); ++i)
      expect_same(there[i], here[i]);
  }
}

#ifndef _WIN32
TEST_F(WorkerPoolTables, AWorkerThatEndsLosesOneFileAndTheRestGoToAnother) {
  // This worker answers the first file of each batch, then ends with status 3.
  WorkerPool pool;
  pool.program = "/bin/sh";
  // substr drops the encoded newline because printf adds its own; the script never reads its input
  // and exits with status 3.
  pool.arguments = {"-c", "printf '%s\\n' '" + encode_report(FileReport()).substr(0, encode_report(FileReport()).size() - 1) +
                              "'; exit 3"};
  pool.workers = 2;
  std::vector<FileReport> reports;
  int told = 0;
  check_in_workers(paths, pool, &reports, count, &told);
  EXPECT_EQ(told, static_cast<int>(paths.size()));
  int lost = 0;
  for (const FileReport& report : reports) {
    if (report.outcome == FileOutcome::kLost) {
      ++lost;
      EXPECT_EQ(report.problem, "the worker checking it ended with status 3 before its result");
    } else {
      EXPECT_EQ(report.outcome, FileOutcome::kChecked);
    }
  }
  // Every batch of two or more files loses exactly its second file.
  EXPECT_GE(lost, 1);
  // With 26 paths the bound is 26 / 2 + 1 = 14.
  EXPECT_LT(lost, static_cast<int>(paths.size()) / 2 + 1);
}

TEST_F(WorkerPoolTables, AWorkerThatCannotStartLosesEveryFile) {
  WorkerPool pool;
  // The path lies in the fixture folder and is never created, so every spawn fails.
  pool.program = (root / "no-such-program").string();
  pool.workers = 2;
  std::vector<FileReport> reports;
  // A null progress function is allowed; finish skips the call.
  check_in_workers(paths, pool, &reports, nullptr, nullptr);
  ASSERT_EQ(reports.size(), paths.size());
  for (const FileReport& report : reports) {
    EXPECT_EQ(report.outcome, FileOutcome::kLost);
    EXPECT_EQ(report.problem, "cannot start a worker (" + pool.program + "): No such file or directory");
  }
}
#endif

}  // namespace
