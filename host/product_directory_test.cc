/*
 * Tests the product-directory lookups against a text hive in registry-editor format, written by
 * each test into its own scratch directory and named through TABVET_REGISTRY. SetUp fills the out
 * buffer with a marker first, so a failing lookup can be shown to leave it untouched. The cases
 * cover how the version key is chosen, a given or empty version, the default company, a missing
 * key or value, and the byte limits of the value and of the key path.
 */
#include "host/product_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// The environment variable SetUp sets to this test's hive path and TearDown unsets.
constexpr char kHiveVariable[] = "TABVET_REGISTRY";
// Marker put into directory before lookups; still finding it afterwards proves a failed lookup
// wrote nothing.
constexpr char kUntouched[] = "untouched";

// Each test writes its own hive and points the registry at it.
struct ProductDirectoryTest : testing::Test {
  std::string dir;   // scratch directory of this test
  std::string hive;  // the hive file in it
  char directory[kProductDirectorySize] = {};  // out directory of the lookups

  void SetUp() override {
    char pattern[] = "/tmp/product_directory_test.XXXXXX";
    // mkdtemp rewrites the XXXXXX inside pattern itself, so pattern then names the new directory.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    hive = dir + "/tabvet.reg";
    setenv(kHiveVariable, hive.c_str(), 1);
    std::strcpy(directory, kUntouched);
  }

  void TearDown() override {
    unlink(hive.c_str());
    rmdir(dir.c_str());
    unsetenv(kHiveVariable);
  }

  // Writes a hive whose body lines follow the header.
  void write_hive(const std::string& body) {
    std::ofstream file(hive, std::ios::binary);
    // The registry-editor header line and a blank line, each ending in CRLF, precede the key lines
    // in body.
    file << "Windows Registry Editor Version 5.00\r\n\r\n" << body;
  }

  // Key line and PathName value of key below HKLM\Software\Corvane\MAREN Provider.
  static std::string version_key(const std::string& subkey, const std::string& path) {
    std::string key = "Software\\Corvane\\MAREN Provider";
    if (!subkey.empty())
      key += "\\" + subkey;
    // An empty subkey yields the product key itself; subkey "07.00" yields the key line for
    // ...\MAREN Provider\07.00 followed by its PathName line.
    return "[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"PathName\"=\"" + path + "\"\r\n";
  }
};

struct VersionCase {
  const char* name;     // what the case pins
  const char* subkeys;  // version subkeys, each with PathName "dir-<subkey>"
  const char* found;    // expected directory, or null when the lookup fails
};

constexpr VersionCase kVersionCases[] = {
    {"current version wins", "06.01.00.00 07.00.00.00 CurrentVersion", "dir-CurrentVersion"},
    {"greatest version", "07.00.00.00 06.01.00.00", "dir-07.00.00.00"},
    {"byte-wise order", "9.00 10.00", "dir-9.00"},
    {"current version in any case", "07.00.00.00 currentversion", "dir-currentversion"},
    {"names without a digit are no versions", "06.00 Beta", "dir-06.00"},
    {"lowest version is a real key", "00.00.00.00", "dir-00.00.00.00"},
    {"no subkey reads 00.00.00.00", "", nullptr},
    {"only other names", "Beta", nullptr},
};

TEST_F(ProductDirectoryTest, ChoosesTheVersionKey) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(c.name);
    // Every case also gives the product key a PathName, so getting "product-level" back would mean
    // the product key was read instead of a version key.
    std::string body = version_key("", "product-level");
    std::string subkeys = c.subkeys;
    // Splits the space-separated subkey list; an empty list adds no subkey, and end + 1 steps past
    // each space.
    for (std::size_t at = 0; at < subkeys.size();) {
      std::size_t end = subkeys.find(' ', at);
      if (end == std::string::npos)
        end = subkeys.size();
      std::string subkey = subkeys.substr(at, end - at);
      body += version_key(subkey, "dir-" + subkey);
      at = end + 1;
    }
    write_hive(body);
    // One fixture serves all cases, so the marker is put back before each lookup.
    std::strcpy(directory, kUntouched);
    int result = find_product_directory("MAREN Provider", directory);
    if (c.found == nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(directory, kUntouched);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_STREQ(directory, c.found);
    }
  }
}

TEST_F(ProductDirectoryTest, GivenVersionIsUsedAsIsAndEmptyReadsTheProductKey) {
  write_hive(version_key("", "C:\\\\Product") + version_key("06.01.00.00", "C:\\\\Old") +
             version_key("07.00.00.00", "C:\\\\New"));
  EXPECT_EQ(find_registered_path("Corvane", "MAREN Provider", "", directory), 0);
  EXPECT_STREQ(directory, "C:\\Product");
  EXPECT_EQ(find_registered_path("Corvane", "MAREN Provider", "06.01.00.00", directory), 0);
  EXPECT_STREQ(directory, "C:\\Old");
  // A given version that is missing fails; no other version is chosen in its place.
  EXPECT_EQ(find_registered_path("Corvane", "MAREN Provider", "08.00.00.00", directory), 1);
}

TEST_F(ProductDirectoryTest, MissingCompanyMeansHarwick) {
  write_hive("[HKEY_LOCAL_MACHINE\\Software\\Harwick\\Viewer\\01.00]\r\n\"PathName\"=\"h\"\r\n");
  EXPECT_EQ(find_registered_path(nullptr, "Viewer", nullptr, directory), 0);
  EXPECT_STREQ(directory, "h");
  // find_product_directory looks only under Corvane, so the Harwick key is not found.
  EXPECT_EQ(find_product_directory("Viewer", directory), 1);  // not under Corvane
}

TEST_F(ProductDirectoryTest, FailsWithoutKeyOrValue) {
  // The key exists but holds only "Other", so the PathName lookup fails; the next call names a
  // product key that is absent.
  write_hive("[HKEY_LOCAL_MACHINE\\Software\\Corvane\\MAREN Provider\\07.00]\r\n\"Other\"=\"x\"\r\n");
  EXPECT_EQ(find_product_directory("MAREN Provider", directory), 1);
  EXPECT_EQ(find_product_directory("Other Product", directory), 1);
  EXPECT_STREQ(directory, kUntouched);
  // With the hive file gone, the lookup still just returns 1.
  unlink(hive.c_str());
  EXPECT_EQ(find_product_directory("MAREN Provider", directory), 1);
}

TEST_F(ProductDirectoryTest, ValueMustFitTwoHundredSixtyBytes) {
  // 259 characters plus the NUL fill all 260 bytes; the 260-character value in "02" would need 261
  // and must fail.
  std::string longest(kProductDirectorySize - 1, 'p');
  write_hive(version_key("01", longest) + version_key("02", longest + "p"));
  EXPECT_EQ(find_registered_path("Corvane", "MAREN Provider", "01", directory), 0);
  EXPECT_EQ(std::string(directory), longest);
  std::strcpy(directory, kUntouched);
  EXPECT_EQ(find_registered_path("Corvane", "MAREN Provider", "02", directory), 1);
  EXPECT_STREQ(directory, kUntouched);
}

TEST_F(ProductDirectoryTest, KeyPathLongerThanItsBufferFails) {
  // "Software\Corvane\" takes 17 of the 255 characters before the NUL.
  constexpr std::size_t kRoom = 255 - 17;
  // 17 + 238 = 255 characters fit with the NUL; one more 'k' needs 257 bytes.
  std::string fits(kRoom, 'k');
  std::string too_long(kRoom + 1, 'k');
  write_hive("[HKEY_LOCAL_MACHINE\\Software\\Corvane\\" + fits + "]\r\n\"PathName\"=\"fits\"\r\n" +
             "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\" + too_long + "]\r\n\"PathName\"=\"no\"\r\n");
  EXPECT_EQ(find_registered_path("Corvane", fits.c_str(), "", directory), 0);
  EXPECT_STREQ(directory, "fits");
  std::strcpy(directory, kUntouched);
  EXPECT_EQ(find_registered_path("Corvane", too_long.c_str(), "", directory), 1);
  // Adding "\1" to the fitting path makes 257 characters, so the given version alone pushes it
  // past the limit.
  EXPECT_EQ(find_registered_path("Corvane", fits.c_str(), "1", directory), 1);
  EXPECT_STREQ(directory, kUntouched);
}

}  // namespace
