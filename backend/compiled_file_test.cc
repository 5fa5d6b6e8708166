/*
 * Checks the compiled-file writer end to end: each fixture test compiles a small table with
 * write_compiled_file, reads the bytes back and hands them to Decoder, which walks the records in
 * the layout's fixed order and fills a DecodedFile. Tests then compare decoded fields, pool
 * contents and exact byte offsets with hand-worked values. One test checks that an aborted compile
 * leaves an existing file as it was, and a case table drives resolve_escapes directly.
 */
#include "backend/compiled_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "backend/test_tree.h"
#include "driver/diagnostics.h"

namespace {

using namespace test_tree;

// A compiled file taken apart record by record.
struct DecodedFile {
  std::int32_t priority = -1;
  std::int32_t units = -1;
  double su_per_mu = 0;
  double pu_per_su = 0;
  // Four string pools and two series pools, the counts the decoder insists on; each vector keeps
  // its pool's entries in file order.
  std::vector<std::string> strings[4];
  std::vector<std::vector<double>> series[2];
  // The code record's length word as stored, head included: 8 plus 4 per code word.
  std::int32_t code_length = 0;
  std::vector<std::int32_t> code;
};

// Reads the file strictly: every tag in its place, every length exact, the
// end record last and nothing after it. Returns false (with a test failure)
// at the first fault.
class Decoder {
 public:
  explicit Decoder(std::string bytes) : bytes_(std::move(bytes)) {}

  // The && chain follows the record order and stops at the first record that fails, so at_ always
  // sits on the next expected record head.
  bool decode(DecodedFile* file) {
    return text_record(1, "Maren Resym File") && text_record(2, "07.00.00.00") &&
           int_record(3, &file->priority) && int_record(4, &file->units) &&
           double_record(5, &file->su_per_mu) && double_record(6, &file->pu_per_su) &&
           string_pools(file) && series_pools(file) && code_record(file) && end_record();
  }

 private:
  bool fail(const std::string& what) {
    ADD_FAILURE() << what << " at byte " << at_;
    return false;
  }
  bool word(std::int32_t* value) {
    // Bounds are checked before the copy, so a truncated file fails instead of reading past the
    // string.
    if (at_ + 4 > bytes_.size())
      return fail("file ends inside a word");
    std::memcpy(value, bytes_.data() + at_, 4);
    at_ += 4;
    return true;
  }
  bool head(std::int32_t tag, std::int32_t* length) {
    std::int32_t found = 0;
    if (!word(&found) || !word(length))
      return false;
    if (found != tag)
      return fail("tag " + std::to_string(found) + " where " + std::to_string(tag) + " belongs");
    return true;
  }
  bool expect_length(std::int32_t length, std::int32_t expected) {
    return length == expected ? true
                              : fail("length " + std::to_string(length) + ", not " + std::to_string(expected));
  }
  bool text_record(std::int32_t tag, const std::string& text) {
    std::int32_t length = 0;
    // A text record is 8 head bytes, the characters and a NUL: the title's 16 characters give 25
    // and the version's 11 give 20.
    if (!head(tag, &length) || !expect_length(length, 9 + static_cast<std::int32_t>(text.size())))
      return false;
    // Compares text.size() + 1 bytes, so the NUL after the text must be present too.
    if (bytes_.compare(at_, text.size() + 1, std::string(text.c_str(), text.size() + 1)) != 0)
      return fail("wrong text");
    at_ += text.size() + 1;
    return true;
  }
  bool int_record(std::int32_t tag, std::int32_t* value) {
    std::int32_t length = 0;
    return head(tag, &length) && expect_length(length, 12) && word(value);
  }
  bool double_record(std::int32_t tag, double* value) {
    std::int32_t length = 0;
    if (!head(tag, &length) || !expect_length(length, 16))
      return false;
    if (at_ + 8 > bytes_.size())
      return fail("file ends inside a double");
    std::memcpy(value, bytes_.data() + at_, 8);
    at_ += 8;
    return true;
  }
  bool pool_head(std::int32_t tag, std::int32_t pool, std::int32_t* count) {
    std::int32_t length = 0;
    std::int32_t number = -1;
    // A pool head is 16 bytes: the record head, the pool's number and its entry count; the number
    // must equal the loop index, so pools appear in order 0, 1, and so on.
    if (!head(tag, &length) || !expect_length(length, 16) || !word(&number) || !word(count))
      return false;
    return number == pool ? true : fail("pool " + std::to_string(number) + " out of order");
  }
  bool string_pools(DecodedFile* file) {
    std::int32_t pools = 0;
    if (!int_record(7, &pools) || pools != 4)
      return fail("string pool count");
    for (std::int32_t pool = 0; pool < 4; ++pool) {
      std::int32_t count = 0;
      if (!pool_head(9, pool, &count))
        return false;
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        if (!head(11, &length))
          return false;
        std::size_t n = static_cast<std::size_t>(length - 9);
        // The text must fill the record exactly: its NUL sits at length - 9 and strlen stops
        // there, so an embedded NUL or a wrong length both fail; "road" gives length 13.
        if (length < 9 || at_ + n + 1 > bytes_.size() || bytes_[at_ + n] != '\0' ||
            std::strlen(bytes_.c_str() + at_) != n)
          return fail("string record length does not match its text");
        file->strings[pool].push_back(bytes_.substr(at_, n));
        at_ += n + 1;
      }
    }
    return true;
  }
  bool series_pools(DecodedFile* file) {
    std::int32_t pools = 0;
    if (!int_record(8, &pools) || pools != 2)
      return fail("series pool count");
    for (std::int32_t pool = 0; pool < 2; ++pool) {
      std::int32_t count = 0;
      if (!pool_head(10, pool, &count))
        return false;
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        if (!head(12, &length))
          return false;
        // A series record is its head plus whole doubles: (255, 0, 0) gives 8 + 3 * 8 = 32.
        if (length < 8 || (length - 8) % 8 != 0 || at_ + (length - 8) > bytes_.size())
          return fail("series record length");
        std::vector<double> values((length - 8) / 8);
        std::memcpy(values.data(), bytes_.data() + at_, values.size() * 8);
        at_ += values.size() * 8;
        file->series[pool].push_back(values);
      }
    }
    return true;
  }
  bool code_record(DecodedFile* file) {
    if (!head(14, &file->code_length))
      return false;
    std::int32_t words = (file->code_length - 8) / 4;
    if (file->code_length < 8 || file->code_length % 4 != 0)
      return fail("code length");
    for (std::int32_t i = 0; i < words; ++i) {
      std::int32_t value = 0;
      if (!word(&value))
        return false;
      file->code.push_back(value);
    }
    std::size_t n = file->code.size();
    // Only the fourth-last and the last two words are pinned; the third-last is left free.
    if (n < 4 || file->code[n - 4] != 0x190 || file->code[n - 2] != 0xFFFF || file->code[n - 1] != 0)
      return fail("code does not end in halt and the end marker");
    return true;
  }
  bool end_record() {
    std::int32_t length = -1;
    if (!head(21, &length) || !expect_length(length, 0))
      return false;
    return at_ == bytes_.size() ? true : fail("bytes after the end record");
  }

  std::string bytes_;
  std::size_t at_ = 0;
};

class CompiledFileTest : public WriterTest {
 protected:
  // Writes the compiled file of root and decodes it.
  DecodedFile compile(std::int32_t root) {
    std::string out = path("table.ptb");
    // Open mode 0; the error class must still be 0 afterwards, so no error was reported on the
    // way.
    write_compiled_file(out.c_str(), root, 0);
    EXPECT_EQ(get_error_class(), 0);
    DecodedFile file;
    bytes_ = commit_and_read(out);
    EXPECT_TRUE(Decoder(bytes_).decode(&file));
    return file;
  }
  std::string bytes_;
};

TEST_F(CompiledFileTest, TableWithoutLiteralsHasEmptyPoolsAndItsCode) {
  DecodedFile file = compile(tree("weight = 3"));
  // Header 101 bytes (25 + 20 + 12 + 12 + 16 + 16), record 7, four empty string pool heads, record
  // 8, two empty series pool heads, a code record of 8 head bytes and 8 words, and the end record:
  // 269 bytes in all.
  EXPECT_EQ(bytes_.size(), 101u + 12 + 4 * 16 + 12 + 2 * 16 + 40 + 8);
  EXPECT_EQ(file.priority, 0);
  EXPECT_EQ(file.units, 0);
  EXPECT_EQ(file.su_per_mu, 10.0);
  EXPECT_EQ(file.pu_per_su, 10.0);
  EXPECT_EQ(file.code_length, 40);
  EXPECT_EQ(file.code, (std::vector<std::int32_t>{0x10, 3, 0x30, 55, 0x190, 0, 0xFFFF, 0}));
  // The first pool record starts right after the header and record 7.
  std::int32_t tag = 0;
  // 101 header bytes plus the 12 of record 7.
  std::memcpy(&tag, bytes_.data() + 113, 4);
  EXPECT_EQ(tag, 9);
}

TEST_F(CompiledFileTest, HeaderCarriesPriorityAndTheLastUnits) {
  DecodedFile file = compile(tree("if (level .eq. 1) then priority = 5 endif\n"
                                  "units = mm\n"
                                  "units = feet"));
  // The header holds 1, not the 5 that was assigned, and the units come from the last of the two
  // assignments.
  EXPECT_EQ(file.priority, 1);
  EXPECT_EQ(file.units, 5);
  // The if's jump is patched to the address of the first units assignment.
  ASSERT_GE(file.code.size(), 8u);
  EXPECT_EQ(file.code[6], 0x170);
  EXPECT_EQ(file.code[7], 12);
}

TEST_F(CompiledFileTest, StringsAreStoredWithEscapesResolvedOncePerPool) {
  // Pattern strings go to pool 2, a string in a condition to pool 0.
  DecodedFile file = compile(tree("pattern = '\\101'\n"
                                  "pattern = 'a\\nb'\n"
                                  "pattern = 'x\\0y'\n"
                                  "pattern = '\\101'\n"
                                  "if (cellname .eq. 'road') then stop endif"));
  EXPECT_EQ(file.strings[0], (std::vector<std::string>{"road"}));
  EXPECT_TRUE(file.strings[1].empty());
  // The repeated '\101' is stored once, nothing after a resolved NUL survives, and a backslash
  // before a letter is kept as written.
  EXPECT_EQ(file.strings[2], (std::vector<std::string>{"A", "a\\nb", "x"}));
  // The record of "A" is 10 bytes: tag, length, the letter and the NUL.
  std::size_t at = bytes_.find(std::string("\x0b\0\0\0\x0a\0\0\0A\0", 10));
  EXPECT_NE(at, std::string::npos);
}

TEST_F(CompiledFileTest, SeriesPoolsHoldEverySeriesInOrder) {
  // A style series goes to pool 1, a colour series to pool 0.
  DecodedFile file = compile(tree("color = (255, 0, 0)\n"
                                  "style = (1.5, 2.0, 3.0, 4.0)\n"
                                  "color = (255, 0, 0)"));
  // Unlike strings, the repeated colour series is stored a second time.
  EXPECT_EQ(file.series[0], (std::vector<std::vector<double>>{{255, 0, 0}, {255, 0, 0}}));
  EXPECT_EQ(file.series[1], (std::vector<std::vector<double>>{{1.5, 2.0, 3.0, 4.0}}));
  // push_a names pool 1 entry 0 for the style series.
  ASSERT_GE(file.code.size(), 10u);
  EXPECT_EQ((std::vector<std::int32_t>(file.code.begin() + 6, file.code.begin() + 10)),
            (std::vector<std::int32_t>{0x14, 0, 1, 0}));
}

TEST_F(CompiledFileTest, EscapeBeyondAByteAbortsAndLeavesTheFileAlone) {
  std::string out = path("table.ptb");
  {
    // An existing file that the failed compile must not replace.
    std::ofstream old(out, std::ios::binary);
    old << "previous";
  }
  std::int32_t root = tree("pattern = 'ok\\400'");
  try {
    // '\400' is 256, more than a byte holds, so the writer aborts through report_error before the
    // stream is ever closed.
    write_compiled_file(out.c_str(), root, 0);
    ADD_FAILURE() << "no abort";
  } catch (const CompileAbort& abort) {
    EXPECT_EQ(abort.error_class, kClassFatal);
  }
  reset_compile();
  EXPECT_EQ(read_all(out), "previous");
}

TEST(ResolveEscapes, OctalEscapesBecomeBytesOthersStay) {
  struct Case {
    const char* written;
    bool ok;
    std::string resolved;
  };
  // Each row gives the literal as written, whether it resolves and, when it does, the bytes
  // expected.
  const Case cases[] = {
      {"\\101", true, "A"},
      {"\\1011", true, "A1"},         // at most three digits
      {"\\7x", true, "\x07x"},
      {"a\\nb", true, "a\\nb"},
      {"\\\\101", true, "\\\\101"},   // an escaped backslash shields the digits
      {"end\\", true, "end\\"},
      {"\\377", true, "\xff"},
      {"\\400", false, ""},
      {"x\\0y", true, std::string("x\0y", 3)},
  };
  for (const Case& c : cases) {
    std::string resolved;
    EXPECT_EQ(resolve_escapes(c.written, &resolved), c.ok) << c.written;
    // Only successful cases are compared: on failure the result holds just what was resolved
    // before the bad escape.
    if (c.ok) {
      EXPECT_EQ(resolved, c.resolved) << c.written;
    }
  }
}

}  // namespace
