/*
 * Exercises the catalog set through its public calls, using catalog files that test_catalog builds
 * and writes to a temporary directory, sometimes with bytes patched to damage them. Most tests use
 * a fixture whose set keeps the current file open, so their lookups go through the held in-memory
 * copy. Separate sets without keep-open cover lookups that read the file each time. The tests also
 * read the set's fields directly to check which slot is current and whether a file is held.
 */
#include "messages/catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/test_catalog.h"
#include "platform/codepage.h"

namespace {

// Facility codes follow bits 16 to 26 of the numbers: 0x0DF28009 shifted right by 16 is 0x0DF2,
// whose low 11 bits are 0x5F2; likewise 0x0DEE8009 gives 0x5EE.
constexpr std::uint16_t kCompilerFacility = 0x5F2;
constexpr std::uint32_t kFirst = 0x0DF28009;   // entry 1
constexpr std::uint32_t kSecond = 0x0DF28010;  // entry 2
constexpr std::uint32_t kThird = 0x0DF2801C;   // entry 3
constexpr std::uint16_t kOtherFacility = 0x5EE;
constexpr std::uint32_t kOtherFirst = 0x0DEE8009;  // entry 1 of the other facility

// The catalog calls take wide paths, while the test helpers produce narrow ones.
std::wstring wide(const std::string& path) {
  return ansi_to_wide(path);
}

struct CatalogTest : testing::Test {
  CatalogSet* set = nullptr;
  wchar_t text[kCatalogTextSize];

  // The fixture's set has keep-open, so its lookups use the held copy of the current catalog; a
  // failed create aborts the test before it runs.
  void SetUp() override { ASSERT_EQ(create_catalog_set(1, &set), kCatalogOk); }
  void TearDown() override { destroy_catalog_set(set); }

  // Writes a catalog and adds it; returns its wide path.
  std::wstring add(const std::string& name, const std::string& bytes) {
    std::wstring path = wide(test_catalog::write(name, bytes));
    // EXPECT rather than ASSERT: a refused add is reported, but the test goes on and still gets
    // the path back.
    EXPECT_EQ(add_catalog(set, path.c_str()), kCatalogOk);
    return path;
  }

  std::string compiler_catalog() {
    // Three entries in entry order 1, 2, 3; the second template's placeholders must come back
    // unchanged.
    return test_catalog::build(kCompilerFacility,
                               {{kFirst, "first"}, {kSecond, "line $1: $2"}, {kThird, "third"}});
  }

  int find(std::uint32_t number) { return find_message(set, number, text, kCatalogTextSize); }
};

TEST_F(CatalogTest, FindsTemplateByNumber) {
  add("find.msg", compiler_catalog());
  ASSERT_EQ(find(kSecond), kCatalogOk);
  EXPECT_STREQ(text, L"line $1: $2");
  ASSERT_EQ(find(kThird), kCatalogOk);
  EXPECT_STREQ(text, L"third");
  // The add and both lookups leave exactly one catalog in the set.
  EXPECT_EQ(set->open_count, 1);
}

TEST_F(CatalogTest, AddRefusesMissingFileAndWrongMagic) {
  std::wstring missing = wide(testing::TempDir() + "no-such-catalog.msg");
  EXPECT_EQ(add_catalog(set, missing.c_str()), kCatalogCannotOpen);
  std::string bytes = compiler_catalog();
  // Index 2 is the last magic byte, so the file still opens but no longer begins with "KVT".
  bytes[2] = 'X';
  std::wstring bad = wide(test_catalog::write("badmagic.msg", bytes));
  EXPECT_EQ(add_catalog(set, bad.c_str()), kCatalogBadMagic);
  // A two-byte file is shorter than the magic and is refused as bad magic, not as a file that
  // cannot be opened.
  std::wstring tiny = wide(test_catalog::write("tiny.msg", "KV"));
  EXPECT_EQ(add_catalog(set, tiny.c_str()), kCatalogBadMagic);
  // None of the three refused files took a slot, and a lookup in an empty set is not found.
  EXPECT_EQ(set->open_count, 0);
  EXPECT_EQ(find(kFirst), kCatalogNotFound);
}

TEST_F(CatalogTest, FortyNinthCatalogIsRefused) {
  std::wstring path = wide(test_catalog::write("many.msg", compiler_catalog()));
  // The same path is accepted 48 times: the set does not refuse a path it already holds.
  for (int i = 0; i < kMaxCatalogs; ++i)
    ASSERT_EQ(add_catalog(set, path.c_str()), kCatalogOk);
  EXPECT_EQ(add_catalog(set, path.c_str()), kCatalogSetFull);
  EXPECT_EQ(set->open_count, kMaxCatalogs);
}

TEST_F(CatalogTest, NumbersThatDoNotMatchTheirEntryAreNotFound) {
  add("mismatch.msg", compiler_catalog());
  struct Case {
    std::uint32_t number;
    const char* why;
  };
  // The comments give the entry each number falls on; 0x0DF38009 carries facility 0x5F3 (0x0DF3
  // cut to 11 bits), and no catalog was added for it.
  constexpr Case kCases[] = {
      {0x0DF28000, "entry number 0"},
      {0x0DF28001, "entry number 0, low bits set"},
      {0x0DF2800A, "entry 1 holds another number"},
      {0x0DF28020, "entry 4 is past the count"},
      {0x0DF38009, "facility without a catalog"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(find(c.number), kCatalogNotFound) << c.why;
}

TEST_F(CatalogTest, GapEntriesHoldNoNumber) {
  // Only the first and third numbers are given, so the second entry holds no number, yet the third
  // is still found past the gap.
  add("gap.msg", test_catalog::build(kCompilerFacility, {{kFirst, "one"}, {kThird, "three"}}));
  EXPECT_EQ(find(kSecond), kCatalogNotFound);
  EXPECT_EQ(find(kThird), kCatalogOk);
}

TEST_F(CatalogTest, LongTextIsCutToBufferSize) {
  std::string long_text(2000, 'a');
  // A 1024-character buffer keeps indices 0 to 1022, so the text must end with the 'b' at 1022,
  // and the 'c' at 1023 is the first character dropped.
  long_text[1022] = 'b';
  long_text[1023] = 'c';
  add("long.msg", test_catalog::build(kCompilerFacility, {{kFirst, long_text}}));
  ASSERT_EQ(find(kFirst), kCatalogOk);
  std::wstring got = text;
  EXPECT_EQ(got.size(), 1023u);
  EXPECT_EQ(got.back(), L'b');
  // A five-character buffer keeps four characters and the NUL.
  wchar_t small[5];
  ASSERT_EQ(find_message(set, kFirst, small, 5), kCatalogOk);
  EXPECT_STREQ(small, L"aaaa");
}

TEST_F(CatalogTest, OneFinalNewlineIsDropped) {
  add("newline.msg",
      test_catalog::build(kCompilerFacility, {{kFirst, "one\n"}, {kSecond, "two\n\n"}, {kThird, ""}}));
  // Only one final newline is dropped: "two\n\n" keeps one, and an empty text gives an empty
  // string.
  ASSERT_EQ(find(kFirst), kCatalogOk);
  EXPECT_STREQ(text, L"one");
  ASSERT_EQ(find(kSecond), kCatalogOk);
  EXPECT_STREQ(text, L"two\n");
  ASSERT_EQ(find(kThird), kCatalogOk);
  EXPECT_STREQ(text, L"");
}

TEST_F(CatalogTest, HighAnsiBytesBecomeWideCharacters) {
  // The test expects the single ANSI byte 0xE9 to become the wide character U+00E9.
  add("latin.msg", test_catalog::build(kCompilerFacility, {{kFirst, "caf\xE9"}}));
  ASSERT_EQ(find(kFirst), kCatalogOk);
  EXPECT_STREQ(text, L"caf\u00E9");
}

TEST_F(CatalogTest, DamagedCatalogsFailWithoutReadingPastTheEnd) {
  using test_catalog::entry_offset;
  using test_catalog::put_u16;
  using test_catalog::put_u32;
  const std::string good = test_catalog::build(kCompilerFacility, {{kFirst, "hello"}});
  // The record is a 2-byte length followed by "hello", so it starts 7 bytes before the end, and
  // its length field is at record.
  const std::size_t record = good.size() - 7;  // the one text record: 2 + 5 bytes
  struct Case {
    const char* why;
    std::size_t at;       // where the patch goes
    int width;            // 2 or 4 bytes
    std::uint32_t value;  // the value written there
    std::size_t keep;     // bytes of the file kept (the rest is cut off)
    std::uint32_t number; // the number looked up
  };
  // Entry 1's text offset sits 4 bytes into the entry; an offset on the last byte leaves one of
  // the two length bytes; length 6 asks for one byte more than "hello"; 0xFFFF read as signed 16
  // bits is -1; keeping entry_offset(1) + 6 bytes ends the file two bytes into the text offset;
  // keeping 18 bytes leaves two of the count's four.
  const Case kCases[] = {
      {"text offset past the end", entry_offset(1) + 4, 4, 10000, good.size(), kFirst},
      {"text offset near 4 GB", entry_offset(1) + 4, 4, 0xFFFFFFF0u, good.size(), kFirst},
      {"text offset on the last byte", entry_offset(1) + 4, 4,
       static_cast<std::uint32_t>(good.size() - 1), good.size(), kFirst},
      {"length past the end", record, 2, 6, good.size(), kFirst},
      {"negative length", record, 2, 0xFFFF, good.size(), kFirst},
      {"count beyond the entries", 16, 4, 4000, good.size(), 0x0DF28F09},
      {"file cut inside the entries", 16, 4, 1, entry_offset(1) + 6, kFirst},
      {"file cut inside the count", 0, 2, 0x564B, 18, kFirst},
  };
  // A held catalog is looked up in memory, one without keep-open in the file:
  // both must refuse the same damage.
  CatalogSet* unheld = nullptr;
  // This second set has no keep-open, so its lookups read the file rather than a held copy.
  ASSERT_EQ(create_catalog_set(0, &unheld), kCatalogOk);
  int index = 0;
  for (const Case& c : kCases) {
    std::string bytes = good;
    if (c.width == 2)
      put_u16(bytes, c.at, c.value);
    else
      put_u32(bytes, c.at, c.value);
    bytes.resize(c.keep);
    std::wstring path = add("damaged" + std::to_string(index++) + ".msg", bytes);
    EXPECT_EQ(find(c.number), kCatalogNotFound) << c.why;
    // Each case's catalog leaves the fixture set before it joins the unheld set, so each set holds
    // only the case under test.
    ASSERT_EQ(remove_catalog(set, path.c_str()), kCatalogOk);
    ASSERT_EQ(add_catalog(unheld, path.c_str()), kCatalogOk);
    EXPECT_EQ(find_message(unheld, c.number, text, kCatalogTextSize), kCatalogNotFound)
        << c.why << " (not held)";
    ASSERT_EQ(remove_catalog(unheld, path.c_str()), kCatalogOk);
  }
  destroy_catalog_set(unheld);
  // A length that runs past the end is refused even when the bytes the lookup
  // would read (the first 1023) are all there.
  std::string long_record = test_catalog::build(kCompilerFacility, {{kFirst, std::string(1100, 'a')}});
  // The length field sits 1102 bytes from the end (2 bytes before the 1100 characters); 1200
  // claims 100 bytes more than the file holds.
  put_u16(long_record, long_record.size() - 1102, 1200);
  add("damaged-long.msg", long_record);
  EXPECT_EQ(find(kFirst), kCatalogNotFound);
}

TEST_F(CatalogTest, CountUsesItsLowSixteenBitsSigned) {
  std::string bytes = compiler_catalog();
  // The count's low 16 bits are 2, so entry 3 lies past the count and kThird is not found even
  // though its entry is in the file; the bit set at 16 is ignored.
  test_catalog::put_u32(bytes, 16, 0x00010002);
  std::wstring path = add("count.msg", bytes);
  EXPECT_EQ(find(kSecond), kCatalogOk);
  EXPECT_EQ(find(kThird), kCatalogNotFound);
  ASSERT_EQ(remove_catalog(set, path.c_str()), kCatalogOk);
  // 0x8003 as a signed 16-bit value is -32765, so no entry is in range, and even entry 1 is not
  // found.
  test_catalog::put_u32(bytes, 16, 0x8003);
  add("negative-count.msg", bytes);
  EXPECT_EQ(find(kFirst), kCatalogNotFound);
}

TEST_F(CatalogTest, LookupsAlternateTheHeldFileBetweenFacilities) {
  add("compiler.msg", compiler_catalog());
  add("other.msg", test_catalog::build(kOtherFacility, {{kOtherFirst, "other"}}));
  // The catalog added last is current after the adds; each lookup in another facility's catalog
  // makes that catalog's slot current and keeps its file open.
  EXPECT_EQ(set->current_slot, 1);
  ASSERT_EQ(find(kFirst), kCatalogOk);
  EXPECT_STREQ(text, L"first");
  EXPECT_EQ(set->current_slot, 0);
  ASSERT_EQ(find(kOtherFirst), kCatalogOk);
  EXPECT_STREQ(text, L"other");
  EXPECT_EQ(set->current_slot, 1);
  EXPECT_NE(set->current_file, nullptr);
}

TEST_F(CatalogTest, HeldCatalogIsReadWhenItBecomesCurrent) {
  std::string path = test_catalog::write("snapshot.msg", compiler_catalog());
  std::wstring wpath = wide(path);
  ASSERT_EQ(add_catalog(set, wpath.c_str()), kCatalogOk);
  // Lookups use the bytes read when the file was taken: a later change to the
  // file is not seen while it stays current.
  test_catalog::write("snapshot.msg", "garbage");
  ASSERT_EQ(find(kSecond), kCatalogOk);
  EXPECT_STREQ(text, L"line $1: $2");
  ASSERT_EQ(find(kThird), kCatalogOk);
  EXPECT_STREQ(text, L"third");
}

TEST_F(CatalogTest, HeldCatalogIsReadWholeAtAnySize) {
  // Sizes around the steps the held copy grows by.
  for (std::size_t total : {4095u, 4096u, 4097u, 8192u, 8193u, 65536u}) {
    std::string bytes = test_catalog::build(kCompilerFacility, {{kFirst, "end"}});
    std::size_t record = bytes.size() - 5;  // 2 + "end"
    std::string tail = bytes.substr(record);
    bytes.resize(record);
    // The file is cut to total minus the record's 5 bytes, so appending the tail gives exactly
    // total bytes; the offset written next is where that tail begins.
    bytes.resize(total - tail.size(), '\0');
    test_catalog::put_u32(bytes, test_catalog::entry_offset(1) + 4,
                          static_cast<std::uint32_t>(bytes.size()));
    bytes += tail;
    std::wstring path = add("sized" + std::to_string(total) + ".msg", bytes);
    ASSERT_EQ(find(kFirst), kCatalogOk) << total;
    EXPECT_STREQ(text, L"end") << total;
    // Removing the catalog after each size keeps one catalog in the set at a time.
    ASSERT_EQ(remove_catalog(set, path.c_str()), kCatalogOk);
  }
}

TEST_F(CatalogTest, LargeCatalogIsReadAtEachLookup) {
  // Texts beyond the first megabyte: the file is too large to hold in memory
  // and is read where each lookup needs it.
  std::string bytes = test_catalog::build(
      kCompilerFacility, {{kFirst, std::string(1000, 'a')}, {kSecond, "after"}});
  // 1 MiB plus 16 zero bytes put the second record past the first megabyte; entry 2 is repointed
  // past the padding, while entry 1 still points at its 1000-character text before it.
  std::size_t pad = (1u << 20) + 16;
  std::size_t second_record = bytes.size() - 7;  // 2 + "after"
  std::string record = bytes.substr(second_record);
  bytes.resize(second_record);
  bytes.append(pad, '\0');
  test_catalog::put_u32(bytes, test_catalog::entry_offset(2) + 4,
                        static_cast<std::uint32_t>(bytes.size()));
  bytes += record;
  add("large.msg", bytes);
  // The far record is looked up first and the near one second, so lookups must read both positions
  // in turn.
  ASSERT_EQ(find(kSecond), kCatalogOk);
  EXPECT_STREQ(text, L"after");
  ASSERT_EQ(find(kFirst), kCatalogOk);
  EXPECT_EQ(std::wstring(text), std::wstring(1000, L'a'));
}

TEST_F(CatalogTest, RemoveReopensTheFirstRemainingSlot) {
  std::wstring first = add("keep1.msg", compiler_catalog());
  std::wstring second = add("keep2.msg", test_catalog::build(kOtherFacility, {{kOtherFirst, "x"}}));
  std::wstring missing = wide(testing::TempDir() + "never-added.msg");
  // An unknown path is refused and changes nothing.
  EXPECT_EQ(remove_catalog(set, missing.c_str()), kCatalogNotOpen);
  // Removing the current slot's catalog makes slot 0 current with its file open, and the removed
  // facility's numbers are no longer found.
  ASSERT_EQ(remove_catalog(set, second.c_str()), kCatalogOk);
  EXPECT_EQ(set->current_slot, 0);
  EXPECT_NE(set->current_file, nullptr);
  EXPECT_EQ(find(kOtherFirst), kCatalogNotFound);
  EXPECT_EQ(find(kFirst), kCatalogOk);
  ASSERT_EQ(remove_catalog(set, first.c_str()), kCatalogOk);
  EXPECT_EQ(set->open_count, 0);
  // With the last catalog gone, no file is held.
  EXPECT_EQ(set->current_file, nullptr);
  EXPECT_EQ(remove_catalog(set, first.c_str()), kCatalogNotOpen);
  // The freed slot is taken again by the next catalog.
  add("keep3.msg", compiler_catalog());
  // The new catalog also becomes current, as each newly added catalog does.
  EXPECT_EQ(set->current_slot, 0);
}

TEST(CatalogSet, WithoutKeepOpenNoFileIsHeld) {
  CatalogSet* set = nullptr;
  ASSERT_EQ(create_catalog_set(0, &set), kCatalogOk);
  std::wstring path = wide(test_catalog::write(
      "closed.msg", test_catalog::build(kCompilerFacility, {{kFirst, "closed"}})));
  ASSERT_EQ(add_catalog(set, path.c_str()), kCatalogOk);
  // Without keep-open, no file is held after the add or after a lookup.
  EXPECT_EQ(set->current_file, nullptr);
  wchar_t text[kCatalogTextSize];
  ASSERT_EQ(find_message(set, kFirst, text, kCatalogTextSize), kCatalogOk);
  EXPECT_STREQ(text, L"closed");
  EXPECT_EQ(set->current_file, nullptr);
  destroy_catalog_set(set);
}

}  // namespace
