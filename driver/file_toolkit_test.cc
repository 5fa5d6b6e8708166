/*
 * These tests drive the toolkit only through its public calls, in a scratch directory per test.
 * They check that outputs stay off disk until ft_commit, that commit moves them in the order their
 * handles closed and stops cleanly at a failing rename, that discard changes nothing, and that
 * unknown handles or a missing instance are refused. Fixture tests hold one toolkit reference from
 * SetUp to TearDown; the last two tests manage references themselves. Faults from
 * platform/faults.h are armed with a point and a count, and the rename test shows that a count of
 * 2 fails the second rename.
 */
#include "driver/file_toolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/faults.h"

namespace {

namespace fs = std::filesystem;

// Binary, so the CRLF test sees the bytes exactly as they lie on disk.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary too, so old content is set up without line-end translation.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct FileToolkitTest : testing::Test {
  fs::path dir;

  void SetUp() override {
    // A directory named after the test keeps tests apart; remove_all first clears whatever an
    // aborted earlier run left.
    dir = fs::path(testing::TempDir()) /
          (std::string("toolkit_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // An ASSERT in SetUp skips the test body when no instance can be created.
    ASSERT_EQ(init_file_toolkit(), 0);
  }
  void TearDown() override {
    release_file_toolkit();
    // Clearing armed faults here keeps a fault from one test out of the next.
    reset_faults();
    fs::remove_all(dir);
  }
  // Puts every waiting output in place; the test fails when one cannot be.
  void commit() {
    CommitFailure failure;
    EXPECT_EQ(ft_commit(&failure), 0) << failure.path << ": " << failure.reason;
  }
  // Opens path for a binary write, writes text and closes the handle.
  void write_output(const fs::path& path, const std::string& text) {
    // Binary, so the bytes written are the bytes committed on every platform.
    std::int32_t handle = ft_open(0, path.string().c_str(), kOpenBinary | kOpenCreate | kOpenReadWrite);
    ASSERT_GE(handle, 0) << path;
    EXPECT_EQ(ft_write(handle, text.data(), static_cast<std::int32_t>(text.size())),
              static_cast<std::int32_t>(text.size()));
    ft_close(handle);
  }
  // The names in the scratch directory, sorted.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    // Waiting temporary files sit beside their targets, so they are counted here too.
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileToolkitTest, ReadsAWholeFileOfTheSizeItsHintGives) {
  write_file(dir / "in.pt", "stop\n");
  std::int32_t handle = ft_open(0, (dir / "in.pt").string().c_str(), kOpenBinary);
  ASSERT_GE(handle, 0);
  std::uint64_t size = 0;
  EXPECT_TRUE(ft_size_hint(handle, &size));
  // "stop\n" is five bytes and the file is read in binary, so the hint equals the exact byte
  // count.
  EXPECT_EQ(size, 5u);
  // Zero-filled with room to spare, so the string built after a five-byte read is terminated.
  char buffer[8] = {};
  EXPECT_EQ(ft_read(handle, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer), "stop\n");
  ft_close(handle);
}

TEST_F(FileToolkitTest, OpenFailsForWhatCannotBeOpened) {
  fs::create_directories(dir / "sub");
  struct Case {
    fs::path path;
    std::int32_t flags;
  } cases[] = {
      {dir / "missing.pt", kOpenBinary},                                   // no such input
      {dir / "missing.out", kOpenWriteOnly},                               // no create flag
      {dir / "nodir" / "out.bin", kOpenBinary | kOpenCreate | kOpenReadWrite},  // missing directory
      {dir / "sub", kOpenBinary | kOpenCreate | kOpenReadWrite},          // a directory
  };
  // In order: an input that does not exist, a write-only open of a missing file without the create
  // flag, a parent directory that does not exist, and a path that is a directory.
  for (const Case& c : cases)
    EXPECT_EQ(ft_open(0, c.path.string().c_str(), c.flags), -1) << c.path;
}

TEST_F(FileToolkitTest, OpenCreatesNothing) {
  fs::path out = dir / "new.lst";
  std::int32_t handle = ft_open(0, out.string().c_str(), kOpenCreate | kOpenWriteOnly);
  ASSERT_GE(handle, 0);
  ft_close(handle);
  CommitFailure failure;
  // A handle opened and closed without a write leaves nothing waiting, so commit succeeds and the
  // file never appears.
  EXPECT_EQ(ft_commit(&failure), 0);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(FileToolkitTest, ExistingFileKeepsItsContentUntilWritten) {
  fs::path out = dir / "table.ptc";
  write_file(out, "old content");
  std::int32_t handle = ft_open(0, out.string().c_str(), kOpenBinary | kOpenCreate | kOpenReadWrite);
  ASSERT_GE(handle, 0);
  ft_close(handle);
  // Opening for write alone does not truncate.
  EXPECT_EQ(read_file(out), "old content");
}

TEST_F(FileToolkitTest, WriteReplacesTheWholeContent) {
  fs::path out = dir / "table.ptc";
  write_file(out, "a much longer old content than the new one");
  std::int32_t handle = ft_open(0, out.string().c_str(), kOpenBinary | kOpenCreate | kOpenReadWrite);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(ft_write(handle, "new\n", 4), 4);
  ft_close(handle);
  // Closing alone is not enough: the old content stays until commit.
  EXPECT_EQ(read_file(out), "a much longer old content than the new one");
  commit();
  EXPECT_EQ(read_file(out), "new\n");
  // Nothing of the replacement is left beside the file.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++entries;
  }
  // Only table.ptc is left, so the temporary file was moved into place and not left behind.
  EXPECT_EQ(entries, 1);
}

TEST_F(FileToolkitTest, EmptyWriteEmptiesAnExistingFile) {
  fs::path out = dir / "empty.lst";
  write_file(out, "older listing");
  std::int32_t handle = ft_open(0, out.string().c_str(), kOpenCreate | kOpenWriteOnly);
  ASSERT_GE(handle, 0);
  // A zero-byte write still counts as a write, so commit empties the file.
  EXPECT_EQ(ft_write(handle, "", 0), 0);
  ft_close(handle);
  commit();
  EXPECT_EQ(read_file(out), "");
}

TEST_F(FileToolkitTest, LaterWritesFollowAContentFirstWrittenWhole) {
  // A first write goes to disk without a copy in the handle; later writes
  // must still keep it, in text mode too (CR LF on Windows).
  fs::path out = dir / "table.lst";
  std::int32_t handle = ft_open(0, out.string().c_str(), kOpenCreate | kOpenWriteOnly);
  ASSERT_GE(handle, 0);
  // Each write returns the caller's byte count (8, 6, 5), even on Windows where text mode turns
  // the four newlines into 23 bytes on disk.
  EXPECT_EQ(ft_write(handle, "one\ntwo\n", 8), 8);
  EXPECT_EQ(ft_write(handle, "three\n", 6), 6);
  EXPECT_EQ(ft_write(handle, "four\n", 5), 5);
  ft_close(handle);
  commit();
#ifdef _WIN32
  EXPECT_EQ(read_file(out), "one\r\ntwo\r\nthree\r\nfour\r\n");
#else
  EXPECT_EQ(read_file(out), "one\ntwo\nthree\nfour\n");
#endif
}

TEST_F(FileToolkitTest, CommitReplacesInTheOrderTheHandlesClosed) {
  write_file(dir / "b.lst", "old b");
  write_output(dir / "a.lst", "new a");
  write_output(dir / "b.lst", "new b");
  // Before commit a.lst does not exist; the three entries are the old b.lst and one temporary per
  // closed handle.
  EXPECT_EQ(entries().size(), 3u);  // b.lst and the two waiting temporary files
  CommitFailure failure;
  ASSERT_EQ(ft_commit(&failure), 0);
  EXPECT_EQ(read_file(dir / "a.lst"), "new a");
  EXPECT_EQ(read_file(dir / "b.lst"), "new b");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.lst", "b.lst"}));
}

TEST_F(FileToolkitTest, DiscardLeavesEveryFileAsItWas) {
  write_file(dir / "old.ptc", "old");
  write_output(dir / "old.ptc", "new");
  write_output(dir / "new.lst", "listing");
  // A handle still open when the run gives up is dropped too.
  std::int32_t open = ft_open(0, (dir / "open.lst").string().c_str(), kOpenCreate | kOpenWriteOnly);
  ASSERT_GE(open, 0);
  EXPECT_EQ(ft_write(open, "x", 1), 1);
  ft_discard();
  EXPECT_EQ(read_file(dir / "old.ptc"), "old");
  // Neither new.lst nor open.lst appears, and no temporary file is left.
  EXPECT_EQ(entries(), std::vector<std::string>{"old.ptc"});
}

TEST_F(FileToolkitTest, ALaterOutputForTheSameFileTakesThePlaceOfTheEarlier) {
  write_output(dir / "out.lst", "first");
  // The second close replaces the first waiting output, so commit moves one file and leaves one
  // entry.
  write_output(dir / "out.lst", "second");
  commit();
  EXPECT_EQ(read_file(dir / "out.lst"), "second");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.lst"});
}

TEST_F(FileToolkitTest, AFailedRenameNamesTheOutputAndThoseAlreadyReplaced) {
  for (const char* name : {"a.str", "b.asm", "c.ptc"})
    write_file(dir / name, std::string("old ") + name);
  write_output(dir / "a.str", "new a");
  write_output(dir / "b.asm", "new b");
  write_output(dir / "c.ptc", "new c");
  // The second rename fails: a.str is already replaced, b.asm fails with "access denied", and
  // c.ptc is left as it was.
  arm_fault(FaultPoint::kRename, 2);
  CommitFailure failure;
  EXPECT_EQ(ft_commit(&failure), -1);
  EXPECT_EQ(failure.path, (dir / "b.asm").string());
  EXPECT_EQ(failure.reason, "access denied");
  EXPECT_EQ(failure.replaced, std::vector<std::string>{(dir / "a.str").string()});
  EXPECT_EQ(read_file(dir / "a.str"), "new a");
  EXPECT_EQ(read_file(dir / "b.asm"), "old b.asm");
  EXPECT_EQ(read_file(dir / "c.ptc"), "old c.ptc");
  // Even after the failure, no temporary file remains.
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.str", "b.asm", "c.ptc"}));
}

TEST_F(FileToolkitTest, AWriteThatCannotCompleteFailsAndLeavesNothing) {
  // Each way the temporary file can fail: its creation, its bytes, its flush.
  for (FaultPoint point : {FaultPoint::kTempCreate, FaultPoint::kWrite, FaultPoint::kFlush}) {
    write_file(dir / "out.ptc", "old");
    arm_fault(point, 1);
    std::int32_t handle = ft_open(0, (dir / "out.ptc").string().c_str(), kOpenBinary | kOpenCreate | kOpenReadWrite);
    ASSERT_GE(handle, 0);
    // The failed write still leaves a handle that can be closed, and the commit that follows
    // succeeds with nothing from it waiting.
    EXPECT_EQ(ft_write(handle, "new", 3), -1) << static_cast<int>(point);
    ft_close(handle);
    commit();
    EXPECT_EQ(read_file(dir / "out.ptc"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.ptc"});
    // Reset inside the loop so each point is tested with only its own fault armed.
    reset_faults();
  }
}

TEST_F(FileToolkitTest, ClosedOrUnknownHandlesAreRefused) {
  char byte = 0;
  // 42, -1 and 7 are handles this test never received from ft_open.
  EXPECT_EQ(ft_read(42, &byte, 1), -1);
  EXPECT_EQ(ft_write(-1, &byte, 1), -1);
  std::uint64_t size = 0;
  EXPECT_FALSE(ft_size_hint(7, &size));
  write_file(dir / "in.pt", "x");
  std::int32_t handle = ft_open(0, (dir / "in.pt").string().c_str(), kOpenBinary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(ft_write(handle, "y", 1), -1);  // opened for reading only
  ft_close(handle);
  // A closed handle is refused like an unknown one.
  EXPECT_EQ(ft_read(handle, &byte, 1), -1);
}

TEST(FileToolkit, UnknownComponentCannotBeCreated) {
  ::setenv("TABVET_FILE_TOOLKIT", "another-component", 1);
  testing::internal::CaptureStderr();
  int result = init_file_toolkit();
  std::string printed = testing::internal::GetCapturedStderr();
  ::unsetenv("TABVET_FILE_TOOLKIT");
  EXPECT_EQ(result, -1);
  // The message goes to stderr with one trailing newline.
  EXPECT_EQ(printed, "QFINIT, Unable to initialize QF toolkit\n");
  // Without an instance nothing opens.
  EXPECT_EQ(ft_open(0, "anything", kOpenBinary), -1);
}

TEST(FileToolkit, ReferencesAreCounted) {
  // Two inits and one release leave one reference, so the next open works; the second release
  // drops the last one and opens fail again.
  ASSERT_EQ(init_file_toolkit(), 0);
  ASSERT_EQ(init_file_toolkit(), 0);
  release_file_toolkit();
  std::string path = testing::TempDir() + "refcount.pt";
  { std::ofstream(path) << "x"; }
  std::int32_t handle = ft_open(0, path.c_str(), kOpenBinary);
  EXPECT_GE(handle, 0);
  release_file_toolkit();
  EXPECT_EQ(ft_open(0, path.c_str(), kOpenBinary), -1);
  // This test has no fixture directory, so it removes its file itself.
  std::remove(path.c_str());
}

}  // namespace
