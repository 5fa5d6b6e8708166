/*
 * Tests the POSIX registry layer against hive files written into a fresh scratch directory for
 * each test. SetUp points TABVET_REGISTRY at that directory's hive file and resets the layer's
 * remembered program directory, so every test starts from the same state; TearDown removes the
 * files and restores the variable. The subkeys and value helpers each open a key, read from it and
 * close it again, so every lookup rereads the hive as it stands. Most tests write a hive, then
 * compare what enumeration or a query returns.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kHiveVariable[] = "TABVET_REGISTRY";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
// Buffer size used by the helpers for both subkey names and value data, so a longer value reads as
// "<missing>".
constexpr std::uint32_t kNameSize = 260;

// Writes hive files into a fresh directory and points the registry at them.
struct RegistryTest : testing::Test {
  std::string dir;    // scratch directory of this test
  std::string hive;   // path of the hive file
  // Restored in TearDown only when had_saved is set; otherwise the variable is unset again.
  std::string saved;  // TABVET_REGISTRY before the test
  bool had_saved = false;

  void SetUp() override {
    char pattern[] = "/tmp/registry_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    hive = dir + "/tabvet.reg";
    const char* old = getenv(kHiveVariable);
    had_saved = old != nullptr;
    if (had_saved)
      saved = old;
    setenv(kHiveVariable, hive.c_str(), 1);
    // Without this the program directory remembered by an earlier test would be reused instead of
    // looked up again.
    reset_registry_state();
  }

  void TearDown() override {
    unlink(hive.c_str());
    rmdir(dir.c_str());
    if (had_saved)
      setenv(kHiveVariable, saved.c_str(), 1);
    else
      unsetenv(kHiveVariable);
  }

  void write_hive(const std::string& text) {
    std::ofstream file(hive, std::ios::binary);
    file << text;
  }

  // The subkey names of key, in enumeration order; empty when it cannot be opened.
  std::vector<std::string> subkeys(const char* key_path) {
    std::vector<std::string> names;
    RegistryKey key = 0;
    if (registry_open_key(key_path, &key) != kRegistryOk)
      return names;
    char name[kNameSize];
    // Stops at the first result other than kRegistryOk, so a name too long for the buffer also
    // ends the list.
    for (std::uint32_t i = 0; registry_enum_key(key, i, name, kNameSize) == kRegistryOk; ++i)
      names.push_back(name);
    registry_close_key(key);
    return names;
  }

  // The value name of key, or "<missing>" when the key or value is not there.
  std::string value(const char* key_path, const char* name) {
    RegistryKey key = 0;
    if (registry_open_key(key_path, &key) != kRegistryOk)
      return "<missing>";
    char data[kNameSize];
    std::uint32_t size = kNameSize;
    int result = registry_query_value(key, name, data, &size);
    registry_close_key(key);
    // A missing key, a missing value and a value that does not fit all give the same "<missing>".
    return result == kRegistryOk ? std::string(data) : "<missing>";
  }
};

TEST_F(RegistryTest, SubkeysEnumerateInFileOrderIncludingImpliedOnes) {
  write_hive(std::string(kHeader) +
             "\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\MAREN Provider\\07.00.00.00]\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\MAREN Provider\\06.01.00.00\\Deep\\Deeper]\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\maren provider\\CURRENTVERSION]\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\MAREN Provider\\07.00.00.00\\Sub]\n");
  EXPECT_EQ(subkeys("Software\\Corvane\\MAREN Provider"),
            (std::vector<std::string>{"07.00.00.00", "06.01.00.00", "CURRENTVERSION"}));
  // A key that only lies on the way to another exists too.
  EXPECT_EQ(subkeys("SOFTWARE\\corvane"), std::vector<std::string>{"MAREN Provider"});
  EXPECT_EQ(subkeys("Software\\Corvane\\MAREN Provider\\06.01.00.00"),
            std::vector<std::string>{"Deep"});
}

TEST_F(RegistryTest, KeysAndValueNamesMatchWithoutRegardToCase) {
  write_hive(std::string(kHeader) +
             "\n[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tool]\n\"PathName\"=\"C:\\\\Tool\"\n");
  EXPECT_EQ(value("software\\CORVANE\\tool", "pathname"), "C:\\Tool");
}

TEST_F(RegistryTest, ValuesResolveEscapesAndAcceptCrlfAndBom) {
  write_hive(std::string("\xEF\xBB\xBF") + kHeader +
             "\r\n"
             "\r\n"
             "; the install directory\r\n"
             "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n"
             "\"PathName\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\"\r\n"
             "@=\"unnamed\"\r\n");
  EXPECT_EQ(value("Software\\A", "PathName"), "C:\\Program Files\\\"Q\"");
  // The empty name matches the unnamed value that the @= line sets.
  EXPECT_EQ(value("Software\\A", ""), "unnamed");
}

TEST_F(RegistryTest, BrokenLinesAreSkipped) {
  write_hive(std::string(kHeader) +
             "\n"
             "[HKEY_LOCAL_MACHINE\\Software\\A\n"     // unterminated key line
             "\"Lost\"=\"under no key\"\n"            // follows a broken key line
             "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
             "\"Open\"=\"no closing quote\n"
             "\"Escape\"=\"bad \\n escape\"\n"
             "\"Number\"=dword:00000001\n"
             "\"Trailing\"=\"x\" junk\n"
             "\"NoEquals\" \"x\"\n"
             "=\n"
             "[]\n"
             "[HKEY_CURRENT_USER\\Software\\A]\n"
             "\"Other\"=\"other hive\"\n"
             "[HKEY_LOCAL_MACHINE\\Software\\A]\n"
             "\"Good\"=\"kept\"\n");
  // "Lost" follows a key line without its closing bracket, and "Other" lies in another hive; both
  // leave the wanted key's section closed. The rest fail to parse as quoted string values.
  for (const char* name : {"Lost", "Open", "Escape", "Number", "Trailing", "NoEquals", "Other"})
    EXPECT_EQ(value("Software\\A", name), "<missing>") << name;
  EXPECT_EQ(value("Software\\A", "Good"), "kept");
}

TEST_F(RegistryTest, LaterValueLineWins) {
  write_hive(std::string(kHeader) +
             "\n[HKEY_LOCAL_MACHINE\\Software\\A]\n\"V\"=\"one\"\n"
             "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"v\"=\"two\"\n");
  // The second section of the same key replaces "V" through the lower-case "v", since value names
  // also match without regard to case.
  EXPECT_EQ(value("Software\\A", "V"), "two");
}

TEST_F(RegistryTest, LongHiveIsReadToItsLastLineWithoutNewline) {
  // Far more than one read's worth of lines before the key, and a last line
  // that no newline ends.
  std::string text = std::string(kHeader) + "\n";
  for (int i = 0; i < 2000; ++i)
    text += "; padding line " + std::to_string(i) + "\n";
  // No newline ends the last line, so it is split off only because find returns npos for the rest
  // of the text.
  text += "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"Last\"=\"end\"";
  write_hive(text);
  EXPECT_EQ(value("Software\\A", "Last"), "end");
}

TEST_F(RegistryTest, DirectoryAsHiveFailsToOpen) {
  // A directory opens but fails the regular-file check, so the open reports kRegistryNotFound.
  ASSERT_EQ(mkdir(hive.c_str(), 0700), 0);
  RegistryKey key = 0;
  EXPECT_EQ(registry_open_key("Software", &key), kRegistryNotFound);
  rmdir(hive.c_str());
}

TEST_F(RegistryTest, OnlyARegularFileOfAtMostAMebibyteIsRead) {
  // Each would otherwise hang (a FIFO waits for a writer) or grow without
  // end (/dev/zero); a file past the limit is no registry export.
  RegistryKey key = 0;
  // The FIFO is opened non-blocking, so the open returns at once and then fails the regular-file
  // check instead of waiting for a writer.
  ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0);
  EXPECT_EQ(registry_open_key("Software", &key), kRegistryNotFound);
  unlink(hive.c_str());
  setenv(kHiveVariable, "/dev/zero", 1);
  EXPECT_EQ(registry_open_key("Software", &key), kRegistryNotFound);
  setenv(kHiveVariable, hive.c_str(), 1);
  std::string key_line = "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"V\"=\"x\"\n";
  std::string text = std::string(kHeader) + "\n" + key_line;
  // Pads the text with ';' to exactly 1 << 20 bytes; the padding forms one last line that reads as
  // a comment.
  text += std::string((1 << 20) - text.size(), ';');
  write_hive(text);
  EXPECT_EQ(value("Software\\A", "V"), "x");  // exactly the limit
  // One byte past the limit is refused at fstat, before anything is read.
  write_hive(text + ";");
  EXPECT_EQ(registry_open_key("Software\\A", &key), kRegistryNotFound);
}

TEST_F(RegistryTest, MissingFileHeaderOrKeyFailsToOpen) {
  RegistryKey key = 0;
  EXPECT_EQ(registry_open_key("Software", &key), kRegistryNotFound);  // no file yet
  // A REGEDIT4 first line is not the expected header, so the whole file is refused.
  write_hive("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\A]\n");
  EXPECT_EQ(registry_open_key("Software\\A", &key), kRegistryNotFound);
  write_hive(std::string(kHeader) + "\n[HKEY_LOCAL_MACHINE\\Software\\AB]\n");
  // The subkey prefix is "...\Software\A\", which "Software\AB" does not start with, so neither a
  // key nor an implied key is found.
  EXPECT_EQ(registry_open_key("Software\\A", &key), kRegistryNotFound);
  EXPECT_EQ(registry_open_key("Software\\AB\\C", &key), kRegistryNotFound);
}

TEST_F(RegistryTest, QueryReportsSizeAndRefusesShortBuffers) {
  write_hive(std::string(kHeader) + "\n[HKEY_LOCAL_MACHINE\\Software\\A]\n\"V\"=\"abcd\"\n");
  RegistryKey key = 0;
  ASSERT_EQ(registry_open_key("Software\\A", &key), kRegistryOk);
  char data[8];
  std::memset(data, 'x', sizeof(data));
  std::uint32_t size = 4;
  EXPECT_EQ(registry_query_value(key, "V", data, &size), kRegistryMoreData);
  // On refusal the needed size is still reported: four characters and the NUL.
  EXPECT_EQ(size, 5u);
  // The buffer keeps the 'x' it was filled with, so nothing was written into the short buffer.
  EXPECT_EQ(data[0], 'x');  // nothing written into the short buffer
  size = 5;
  EXPECT_EQ(registry_query_value(key, "V", data, &size), kRegistryOk);
  EXPECT_STREQ(data, "abcd");
  size = sizeof(data);
  EXPECT_EQ(registry_query_value(key, "W", data, &size), kRegistryNotFound);
  registry_close_key(key);
}

TEST_F(RegistryTest, EnumerationStopsPastTheLastAndRefusesShortNames) {
  // "Software\A" exists only as the parent implied by this line, yet it opens and lists its child.
  write_hive(std::string(kHeader) + "\n[HKEY_LOCAL_MACHINE\\Software\\A\\LongName]\n");
  RegistryKey key = 0;
  ASSERT_EQ(registry_open_key("Software\\A", &key), kRegistryOk);
  char name[kNameSize];
  // "LongName" takes eight characters plus its NUL, so 8 bytes are too few and 9 are enough.
  EXPECT_EQ(registry_enum_key(key, 0, name, 8), kRegistryMoreData);
  EXPECT_EQ(registry_enum_key(key, 0, name, 9), kRegistryOk);
  EXPECT_STREQ(name, "LongName");
  EXPECT_EQ(registry_enum_key(key, 1, name, kNameSize), kRegistryNoMoreItems);
  registry_close_key(key);
}

TEST_F(RegistryTest, WithoutTheVariableTheHiveLiesBesideTheProgram) {
  // The test program stands in for tabvet: <its directory>/../share/tabvet.
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  std::string bin = self;
  bin.erase(bin.rfind('/'));
  std::string share = bin + "/../share";
  std::string product = share + "/tabvet";
  std::string beside = product + "/tabvet.reg";
  // Skipped rather than run, so that a hive already beside the program is neither overwritten nor
  // deleted.
  if (access(beside.c_str(), F_OK) == 0)
    GTEST_SKIP() << "a hive already lies beside the test program";
  mkdir(share.c_str(), 0777);
  ASSERT_EQ(mkdir(product.c_str(), 0777) == 0 || errno == EEXIST, true);
  auto write_beside = [&beside](const char* v) {
    std::ofstream file(beside, std::ios::binary);
    file << kHeader << "\n[HKEY_LOCAL_MACHINE\\Software\\Beside]\n\"V\"=\"" << v << "\"\n";
  };
  write_beside("found");
  // With the variable unset, hive_path falls back to the directory read from the /proc link.
  unsetenv(kHiveVariable);
  std::string found = value("Software\\Beside", "V");
  // The program's place is remembered between opens; the hive itself is
  // read again by each.
  write_beside("changed");
  // The second lookup sees the new text, so each open rereads the file even though the program
  // directory stays remembered.
  std::string changed = value("Software\\Beside", "V");
  unlink(beside.c_str());
  rmdir(product.c_str());
  rmdir(share.c_str());
  EXPECT_EQ(found, "found");
  EXPECT_EQ(changed, "changed");
}

}  // namespace
