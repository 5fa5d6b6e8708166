/*
 * Exercises the process-wide output stream through its public calls: each fixture test opens a
 * file in a fresh directory, writes, seeks and patches, then closes the stream and commits the
 * toolkit's pending outputs before reading the file back byte for byte. The fixture resets the
 * error class at both ends and closes the stream in TearDown, since one stream and one error state
 * serve the whole process. Some tests set the error class on purpose to check that writers fall
 * silent and files keep their content; the OutText cases compare the hand-made number formatting
 * with snprintf.
 */
#include "backend/output_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/file_toolkit.h"

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Closes the stream and puts what it wrote in place, as a run does once all
// its outputs are written.
void close_and_commit() {
  // out_close only hands the image to the toolkit; the file on disk changes at ft_commit, and a
  // nonzero result names the failing path and reason.
  out_close();
  CommitFailure failure;
  EXPECT_EQ(ft_commit(&failure), 0) << failure.path << ": " << failure.reason;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh directory per test and a clean error state.
class OutputStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_file_toolkit(), 0);
    // A leftover error class would silence every writer in the test.
    set_error_class(0);
    dir_ = std::filesystem::temp_directory_path() /
           ("tabvet_out_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The directory is named after the test; anything left from an earlier run is removed first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "out.bin").string();
  }
  void TearDown() override {
    // Clearing the error class leaves the next test a clean state; out_close then releases
    // whatever image the test left open.
    set_error_class(0);
    out_close();
    std::filesystem::remove_all(dir_);
    release_file_toolkit();
  }
  // Expects the statement to abort the compile with class.
  template <typename F>
  void expect_abort(F&& statement, int error_class) {
    try {
      statement();
      ADD_FAILURE() << "no abort";
    } catch (const CompileAbort& abort) {
      EXPECT_EQ(abort.error_class, error_class);
    }
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(OutputStreamTest, TypedWritesAreLittleEndianAndStringsKeepTheirNul) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(0x01020304);
  out_int(-2);
  out_double(1.0);
  out_string("ab");
  close_and_commit();
  // 0x01020304 comes out as 04 03 02 01, -2 as FE FF FF FF, 1.0 as six zero bytes then F0 3F, then
  // "ab" and its NUL: 19 bytes.
  const unsigned char expected[] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                    0,    0,    0,    0,    0,    0,    0xF0, 0x3F,
                                    'a',  'b',  0};
  EXPECT_EQ(read_all(path_), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST_F(OutputStreamTest, SeekBackOverwritesWithoutGrowingSize) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(1);
  out_int(2);
  EXPECT_EQ(out_tell(), 8);
  out_seek(-4, kOutSeekCurrent);
  EXPECT_EQ(out_tell(), 4);
  // The position is 4 after stepping back from 8, so 9 replaces the second word and the size stays
  // at the furthest byte, 8.
  out_int(9);
  EXPECT_EQ(out_size(), 8);
  close_and_commit();
  EXPECT_EQ(read_all(path_), std::string("\x01\0\0\0\x09\0\0\0", 8));
}

TEST_F(OutputStreamTest, OtherOriginsAndMovesBeforeTheStartLeaveThePosition) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(1);
  // Origin 2 is neither handled origin, so the position stays at 4.
  out_seek(0, 2);
  EXPECT_EQ(out_tell(), 4);
  // 4 - 5 is -1, before the start, so the move is dropped.
  out_seek(-5, kOutSeekCurrent);
  EXPECT_EQ(out_tell(), 4);
  out_seek(-1, kOutSeekSet);
  EXPECT_EQ(out_tell(), 4);
}

TEST_F(OutputStreamTest, GapLeftBySeekPastTheEndIsZero) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  // The image is empty, so the write at 8 first zeroes bytes 0 to 7.
  out_seek(8, kOutSeekSet);
  out_int(-1);
  close_and_commit();
  EXPECT_EQ(read_all(path_), std::string(8, '\0') + std::string(4, '\xFF'));
}

TEST_F(OutputStreamTest, ImageGrowsAcrossStepsKeepingEveryByte) {
  // Exactly one step, one byte more, and a single write of several steps.
  for (std::size_t total : {kOutGrowStep, kOutGrowStep + 1, 3 * kOutGrowStep + 17}) {
    std::vector<char> bytes(total);
    for (std::size_t i = 0; i < total; ++i)
      bytes[i] = static_cast<char>(i * 7);
    out_open(0, path_.c_str(), kOutFlagsBinary);
    out_write(bytes.data(), 1);
    // For the last size this write ends at 150017 with 50000 bytes usable, so reserve adds (100017
    // + 49999) / 50000 = 3 steps, 200000 bytes, in one growth.
    out_write(bytes.data() + 1, total - 1);
    EXPECT_EQ(out_size(), static_cast<std::int64_t>(total));
    close_and_commit();
    EXPECT_EQ(read_all(path_), std::string(bytes.begin(), bytes.end())) << total;
  }
}

TEST_F(OutputStreamTest, ExpectedSizeKeepsWhatWasWrittenBeforeIt) {
  // The expectation may move the young image to a range of the expected
  // size; what was written before stays, and writing goes on after it.
  constexpr std::size_t kTotal = 3 * kOutGrowStep + 17;
  std::vector<char> bytes(kTotal);
  for (std::size_t i = 0; i < kTotal; ++i)
    bytes[i] = static_cast<char>(i * 7);
  // No expectation, exactly the total, and one far larger than the output.
  for (std::size_t expected : {std::size_t{0}, kTotal, std::size_t{512} << 20}) {
    out_open(0, path_.c_str(), kOutFlagsBinary);
    out_write(bytes.data(), 1000);
    out_expect(expected);
    // Checked right after out_expect, which may move the image that out_image returns.
    ASSERT_EQ(std::memcmp(out_image(), bytes.data(), 1000), 0) << expected;
    out_write(bytes.data() + 1000, kTotal - 1000);
    close_and_commit();
    EXPECT_EQ(read_all(path_), std::string(bytes.begin(), bytes.end())) << expected;
  }
}

TEST_F(OutputStreamTest, ManySmallWritesKeepEveryByteAndZeroTheGaps) {
  // Small writes take the image past many steps, past the part of its block
  // kept in small pages too; a seek past the end of the grown image leaves
  // zeros behind.
  constexpr std::size_t kChunk = 1000;
  // 2000003 bytes, written as 2000 chunks of 1000 and a last one of 3.
  constexpr std::size_t kTotal = 40 * kOutGrowStep + 3;
  constexpr std::size_t kGap = 2 * kOutGrowStep;
  std::vector<char> bytes(kTotal);
  for (std::size_t i = 0; i < kTotal; ++i)
    bytes[i] = static_cast<char>(i * 13 + 1);
  out_open(0, path_.c_str(), kOutFlagsBinary);
  for (std::size_t at = 0; at < kTotal; at += kChunk)
    out_write(bytes.data() + at, std::min(kChunk, kTotal - at));
  // The seek lands 100000 bytes past the size, beyond what is reserved, so the next write both
  // grows the image and zeroes the gap.
  out_seek(static_cast<std::int64_t>(kTotal + kGap), kOutSeekSet);
  out_int(-1);
  close_and_commit();
  std::string expected(bytes.begin(), bytes.end());
  expected += std::string(kGap, '\0') + std::string(4, '\xFF');
  EXPECT_EQ(read_all(path_), expected);
}

TEST_F(OutputStreamTest, FileKeepsItsContentUntilCommitted) {
  write_file(path_, "old content");
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_string("new");
  EXPECT_EQ(read_all(path_), "old content");
  out_close();
  // Closing does not touch the file either; only the commit below replaces it.
  EXPECT_EQ(read_all(path_), "old content");
  close_and_commit();
  // The new content is "new" and its NUL, 4 bytes.
  EXPECT_EQ(read_all(path_), std::string("new", 4));
}

TEST_F(OutputStreamTest, EmptyOutputEmptiesTheFileWhenCommitted) {
  write_file(path_, "old content");
  // No writes: close writes zero bytes and the commit leaves an empty file in place of the old
  // one.
  out_open(0, path_.c_str(), kOutFlagsText);
  close_and_commit();
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(read_all(path_), "");
}

TEST_F(OutputStreamTest, AfterAnErrorWritersAreSilentAndTheFileIsUntouched) {
  write_file(path_, "keep me");
  set_error_class(kClassSemantic);
  // The error is set before opening: the open still succeeds, but every write is dropped and the
  // size stays 0.
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(1);
  out_double(2.0);
  out_string("x");
  EXPECT_EQ(out_size(), 0);
  out_close();
  EXPECT_EQ(read_all(path_), "keep me");
  EXPECT_EQ(get_error_class(), kClassSemantic);
}

TEST_F(OutputStreamTest, ErrorBetweenOpenAndCloseWritesNothing) {
  std::string fresh = (dir_ / "fresh.bin").string();
  out_open(0, fresh.c_str(), kOutFlagsBinary);
  out_int(1);
  // An error after a write: close skips the file write and only releases the image.
  set_error_class(kClassFatal);  // as an abort in the middle of a writer
  out_close();
  ft_discard();
  // With the pending outputs discarded, the file that did not exist before never appears.
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(out_image(), nullptr);
}

TEST_F(OutputStreamTest, UnopenablePathAborts) {
  // The parent directory does not exist, so the toolkit cannot open the file.
  std::string bad = (dir_ / "missing" / "out.bin").string();
  expect_abort([&] { out_open(0, bad.c_str(), kOutFlagsBinary); }, kClassFatal);
  out_close();
}

TEST_F(OutputStreamTest, CloseOnAClosedStreamDoesNothing) {
  out_close();
  out_close();
  EXPECT_EQ(out_image(), nullptr);
}

// The words as out_int writes them, one by one, for comparison with the
// batched writers.
std::string words_one_by_one(const std::vector<std::int32_t>& words) {
  // Encodes with its own shifts rather than out_int, so the batched writes are compared with an
  // independent encoding.
  std::string bytes;
  for (std::int32_t word : words) {
    std::uint32_t bits = static_cast<std::uint32_t>(word);
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<char>(bits >> (8 * i)));
  }
  return bytes;
}

TEST_F(OutputStreamTest, WordsAcrossTheGrowthBoundaryKeepEveryByte) {
  // Batches of words that straddle the end of the first step and the end of
  // the small-page part of the image, each in one call.
  constexpr std::size_t kWords = (5u << 20) / 4 + 3;
  std::vector<std::int32_t> words(kWords);
  for (std::size_t i = 0; i < kWords; ++i)
    words[i] = static_cast<std::int32_t>(i * 2654435761u);
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(words[0]);
  std::size_t at = 1;
  std::size_t batch = 3;
  while (at < kWords) {
    std::size_t count = std::min(batch, kWords - at);
    out_words(words.data() + at, count);
    at += count;
    // Batch sizes cycle 4, 5, 6, 7, 1, 2, 3, so batches end at varying offsets and some span a
    // growth.
    batch = batch % 7 + 1;
  }
  EXPECT_EQ(out_size(), static_cast<std::int64_t>(4 * kWords));
  close_and_commit();
  EXPECT_EQ(read_all(path_), words_one_by_one(words));
}

TEST_F(OutputStreamTest, WordsOverwriteInPlaceAndFillGapsWithZeros) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  const std::int32_t first[] = {1, 2, 3};
  out_words(first, 3);
  out_seek(4, kOutSeekSet);
  const std::int32_t patch[] = {-7};
  out_words(patch, 1);
  // Writing -7 at offset 4 replaced the second word: the size stays 12 and the position moved to
  // 8.
  EXPECT_EQ(out_size(), 12);
  EXPECT_EQ(out_tell(), 8);
  // A gap that ends past the first step of the image.
  out_seek(static_cast<std::int64_t>(kOutGrowStep) - 2, kOutSeekSet);
  const std::int32_t last[] = {5, 6};
  // 49998 + 8 is 50006, past the first step: the image grows and bytes 12 to 49997 are zeroed.
  out_words(last, 2);
  close_and_commit();
  std::string expected = words_one_by_one({1, -7, 3});
  // kOutGrowStep - 2 - 12 = 49986 zero bytes between the patched words and the last two.
  expected += std::string(kOutGrowStep - 2 - 12, '\0');
  expected += words_one_by_one({5, 6});
  EXPECT_EQ(read_all(path_), expected);
}

TEST_F(OutputStreamTest, ErrorInMidStreamSilencesEveryWriter) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_int(1);
  // From here every writer, the text buffer's flush included, must leave the image at its 4 bytes
  // and the position unmoved.
  set_error_class(kClassSemantic);
  out_int(2);
  const std::int32_t words[] = {3, 4};
  out_words(words, 2);
  out_double(5.0);
  out_string("six");
  out_write("7", 1);
  OutText text;
  out_text_append(&text, "nine");
  out_text_flush(&text);
  out_text_free(&text);
  EXPECT_EQ(out_size(), 4);
  EXPECT_EQ(out_tell(), 4);
  out_seek(0, kOutSeekSet);
  std::size_t count = 99;
  // Even back at position 0 with 4 bytes written, a span is refused once an error is set.
  EXPECT_EQ(out_span(&count), nullptr);
  EXPECT_EQ(count, 0u);
  close_and_commit();
  // Close skipped the write because of the error, so not even the first word reaches the file.
  EXPECT_EQ(read_all(path_), "");
}

TEST_F(OutputStreamTest, SpanExposesTheWrittenBytesFromThePosition) {
  out_open(0, path_.c_str(), kOutFlagsBinary);
  out_string("abcdef");
  out_seek(2, kOutSeekSet);
  std::size_t count = 0;
  // "abcdef" and its NUL make 7 bytes; from position 2 the span is the last 5.
  unsigned char* bytes = out_span(&count);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(count, 5u);  // "cdef" and the NUL, nothing beyond the size
  // Changed in place through the span: the byte at offset 2 becomes X with no write call.
  bytes[0] = 'X';
  out_seek(7, kOutSeekSet);
  // At 7 the position equals the size, so there is nothing to expose.
  EXPECT_EQ(out_span(&count), nullptr);
  EXPECT_EQ(count, 0u);
  close_and_commit();
  EXPECT_EQ(read_all(path_), std::string("abXdef", 7));
}

TEST_F(OutputStreamTest, TextReachesTheStreamInOrderAcrossChunks) {
  // Small pieces past several chunks, then one piece longer than a chunk.
  std::string expected;
  OutText text;
  out_open(0, path_.c_str(), kOutFlagsText);
  // Small pieces until 3 * 64 KiB have been appended, so the buffer is handed to the stream
  // several times on the way.
  for (int i = 0; static_cast<std::size_t>(expected.size()) < 3 * kOutTextChunk; ++i) {
    std::string piece = "line " + std::to_string(i) + "\n";
    out_text_append(&text, piece.c_str());
    expected += piece;
  }
  std::string big(kOutTextChunk + 5, 'z');
  // Longer than a chunk: out_text_room hands over what is waiting and grows the buffer to this
  // piece's length.
  out_text_append(&text, big.data(), big.size());
  expected += big;
  out_text_append(&text, nullptr);
  expected += "(null)";
  out_text_flush(&text);
  out_text_free(&text);
  EXPECT_EQ(text.text, nullptr);
  close_and_commit();
  EXPECT_EQ(read_all(path_), expected);
}

// The listings' numbers must read exactly as printf prints them.
TEST(OutText, DecimalsMatchPrintf) {
  // The int64 minimum has no positive counterpart, the case that needs the unsigned magnitude in
  // out_text_decimal.
  const std::int64_t cases[] = {
      0, 7, -7, 10, -10, 99, 100, 123456789,
      std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
  };
  for (std::int64_t value : cases) {
    OutText text;
    out_text_decimal(&text, value);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(value));
    EXPECT_EQ(std::string(text.text, text.length), expected) << value;
    out_text_free(&text);
  }
}

TEST(OutText, RealsMatchPrintfWithSixDecimals) {
  // Signed zero, values near half of the sixth decimal, the largest and smallest doubles, and
  // infinities and NaNs, which take the snprintf path.
  const double cases[] = {
      0.0, -0.0, 2.5, -2.5, 1.0 / 3, 0.0000005, 0.0000015, 0.0000025, 1e-7, -1e-7,
      123456789.123456789, 4503599627370497.0, 1e22, 1e300,
      std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  for (double value : cases) {
    OutText text;
    out_text_fixed(&text, value);
    // 400 bytes hold the largest double's 309 integer digits with sign, point and six decimals.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%lf", value);
    EXPECT_EQ(std::string(text.text, text.length), expected) << value;
    out_text_free(&text);
  }
}

}  // namespace
