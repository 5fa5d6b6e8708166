/*
 * Tests for the lexer that drive it only through its public functions and check token numbers,
 * texts, lines, table values, byte ranges, string interning and the way one endif is turned into
 * several for an else-if chain. The LexerTest fixture resets the compile and the lexer before each
 * test. Load keeps the source, with the added newline, alive in source_, and LexAll pulls tokens
 * up to kTokenEnd. Messages are checked by capturing stderr and searching it for marker strings,
 * and error classes through get_error_class. Fatal limits are checked by catching CompileAbort
 * around next_token.
 */
#include "frontend/lexer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

// One token as the parser sees it.
struct Lexed {
  // The token number, as next_token returned it; for operators like '(' it is the character
  // itself.
  int token;
  // Copied at once from get_token_text, since that pointer only shows the latest token.
  std::string text;
  // Read through get_line right after the token is cut, so a token after a multi-line string
  // carries the string's last line.
  int line;
};

// Compares all three fields, so vector EXPECT_EQ calls fail on a wrong token, text or line alike.
bool operator==(const Lexed& a, const Lexed& b) {
  return a.token == b.token && a.text == b.text && a.line == b.line;
}

// Found by argument-dependent lookup in this namespace, so failing expectations print a readable
// {token, "text", line} instead of raw bytes.
void PrintTo(const Lexed& t, std::ostream* os) {
  *os << "{" << t.token << ", \"" << t.text << "\", line " << t.line << "}";
}

class LexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs reset_compile before lexer_reset, so each test starts from a fresh compile; the checks
    // of string_count and get_error_class rely on that.
    reset_compile();
    lexer_reset();
  }
  // Resets again, so tables and pools filled here do not carry into later tests.
  void TearDown() override { reset_compile(); }

  // Makes source the input, with the newline the source reader adds.
  void Load(const std::string& source) {
    // The lexer keeps reading source_ after Load returns, so the buffer must be a member. The
    // added "\n" gives lexer_set_input the trailing newline it requires.
    source_ = source + "\n";
    // Load resets the lexer on every call, so open if groups and target pools set before a Load
    // are gone afterward.
    lexer_reset();
    lexer_set_input(source_.data(), source_.size());
  }

  // All tokens up to and including the end of input.
  std::vector<Lexed> LexAll(const std::string& source) {
    Load(source);
    std::vector<Lexed> out;
    for (;;) {
      const int token = next_token();
      out.push_back({token, get_token_text(), get_line()});
      // The end token is kept in the result. The cap of 1001 tokens stops a lexer that never
      // returns kTokenEnd from hanging the test.
      if (token == kTokenEnd || out.size() > 1000) return out;
    }
  }

  // Token numbers only, end included.
  std::vector<int> Tokens(const std::string& source) {
    std::vector<int> out;
    for (const Lexed& t : LexAll(source)) out.push_back(t.token);
    return out;
  }

  // Reassigning it in Load invalidates the previous input, which is harmless because
  // lexer_set_input is called right after.
  std::string source_;  // the buffer the lexer reads
};

// ---- Cutting tokens --------------------------------------------------------

struct TokenCase {
  const char* source;
  // Each expected token's line is checked as well, which tests the line counting across newlines,
  // comments and strings.
  std::vector<Lexed> tokens;  // end of input not listed
};

TEST_F(LexerTest, CutsTokensWithTextAndLine) {
  // The cases cover operator spellings, carriage returns, comments, quotes, dropped unfinished
  // tokens and the order of table lookups.
  const TokenCase cases[] = {
      {"color = 3", {{kTokenVariable, "color", 1}, {kTokenAssign, "=", 1}, {kTokenInteger, "3", 1}}},
      {"IF Then ELSE endif",
       {{kTokenIf, "IF", 1}, {kTokenThen, "Then", 1}, {kTokenElse, "ELSE", 1}, {kTokenEndif, "endif", 1}}},
      {"switch case default endswitch stop",
       {{kTokenSwitch, "switch", 1}, {kTokenCase, "case", 1}, {kTokenDefault, "default", 1},
        {kTokenEndswitch, "endswitch", 1}, {kTokenStop, "stop", 1}}},
      // "<>" between words, "=" before "<".
      {"col<>wei", {{kTokenVariable, "col", 1}, {kTokenNe, "<>", 1}, {kTokenVariable, "wei", 1}}},
      {"col=<3",
       {{kTokenVariable, "col", 1}, {kTokenAssign, "=", 1}, {kTokenLt, "<", 1}, {kTokenInteger, "3", 1}}},
      {">= <= > < == =",
       {{kTokenGe, ">=", 1}, {kTokenLe, "<=", 1}, {kTokenGt, ">", 1}, {kTokenLt, "<", 1},
        {kTokenEq, "==", 1}, {kTokenAssign, "=", 1}}},
      {".eq. .NE. .lt. .gt. .le. .ge.",
       {{kTokenEq, ".eq.", 1}, {kTokenNe, ".NE.", 1}, {kTokenLt, ".lt.", 1}, {kTokenGt, ".gt.", 1},
        {kTokenLe, ".le.", 1}, {kTokenGe, ".ge.", 1}}},
      {"eq ne lt gt le ge",
       {{kTokenEq, "eq", 1}, {kTokenNe, "ne", 1}, {kTokenLt, "lt", 1}, {kTokenGt, "gt", 1},
        {kTokenLe, "le", 1}, {kTokenGe, "ge", 1}}},
      {".and. and && .or. or || .not. not",
       {{kTokenAnd, ".and.", 1}, {kTokenAnd, "and", 1}, {kTokenAnd, "&&", 1}, {kTokenOr, ".or.", 1},
        {kTokenOr, "or", 1}, {kTokenOr, "||", 1}, {kTokenNot, ".not.", 1}, {kTokenNot, "not", 1}}},
      {".in. in .ni. ni",
       {{kTokenIn, ".in.", 1}, {kTokenIn, "in", 1}, {kTokenNi, ".ni.", 1}, {kTokenNi, "ni", 1}}},
      {"( ) * + , - / : ? [ ] { }",
       {{'(', "(", 1}, {')', ")", 1}, {'*', "*", 1}, {'+', "+", 1}, {',', ",", 1}, {'-', "-", 1},
        {'/', "/", 1}, {':', ":", 1}, {'?', "?", 1}, {'[', "[", 1}, {']', "]", 1}, {'{', "{", 1},
        {'}', "}", 1}}},
      // A minus before a number is a token of its own.
      {"-3", {{'-', "-", 1}, {kTokenInteger, "3", 1}}},
      {"(1,2.5)", {{'(', "(", 1}, {kTokenInteger, "1", 1}, {',', ",", 1}, {kTokenReal, "2.5", 1}, {')', ")", 1}}},
      {"1.2.3", {{kTokenReal, "1.2", 1}, {kTokenReal, ".3", 1}}},
      {"5. .5", {{kTokenReal, "5.", 1}, {kTokenReal, ".5", 1}}},
      {"12col", {{kTokenInteger, "12", 1}, {kTokenVariable, "col", 1}}},
      // Comments run to the end of the line, also right after a word.
      {"col!= 3\nweight", {{kTokenVariable, "col", 1}, {kTokenVariable, "weight", 2}}},
      {"# one\n; two\n! three", {}},
      {"! a\rb ' c\r\ncol ! 'x", {{kTokenVariable, "col", 2}}},
      {"  \t \r\t level\t \n\t\t weight", {{kTokenVariable, "level", 1}, {kTokenVariable, "weight", 2}}},
      {"'a b\t!c' \"x\ry;z\"", {{kTokenString, "a b\t!c", 1}, {kTokenString, "xy;z", 1}}},
      {"MR_Short_Rendering_Attributes\n", {{kTokenVariable, "MR_Short_Rendering_Attributes", 1}}},
      {"\n\n  level\t\n", {{kTokenVariable, "level", 3}}},
      // Carriage returns vanish, also inside words and strings.
      {"co\rl\r\nlev", {{kTokenVariable, "col", 1}, {kTokenVariable, "lev", 2}}},
      {"wei\rght = 'a\rb'\r\n",
       {{kTokenVariable, "weight", 1}, {kTokenAssign, "=", 1}, {kTokenString, "ab", 1}}},
      // Strings hold the other quote; a newline inside one counts no line.
      {"'say \"hi\"' \"it's\"", {{kTokenString, "say \"hi\"", 1}, {kTokenString, "it's", 1}}},
      // A string that spans lines starts on its first; what follows it is on its last.
      {"'a\nb' col", {{kTokenString, "a\nb", 1}, {kTokenVariable, "col", 2}}},
      {"''", {{kTokenString, "", 1}}},
      // An unclosed string or operator word is dropped at the end of input.
      {"col 'abc", {{kTokenVariable, "col", 1}}},
      {"col .eq", {{kTokenVariable, "col", 1}}},
      // Constants and keywords before variables.
      {".true. .FALSE. te text_", {{kTokenConstant, ".true.", 1}, {kTokenConstant, ".FALSE.", 1},
                                    {kTokenConstant, "te", 1}, {kTokenConstant, "text_", 1}}},
      // Keywords must be written in full, so short words fall through to the tables.
      {"th end", {{kTokenVariable, "th", 1}, {kTokenVariable, "end", 1}}},
      {"le lev level_n", {{kTokenLe, "le", 1}, {kTokenVariable, "lev", 1}, {kTokenVariable, "level_n", 1}}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<Lexed> expected = c.tokens;
    // The end token's line can only be bounded below: with no expected tokens it is at least 1,
    // otherwise at least the line of the last token.
    const int last_line = expected.empty() ? 1 : expected.back().line;
    std::vector<Lexed> got = LexAll(c.source);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().token, kTokenEnd);
    EXPECT_EQ(got.back().text, "");
    // GE rather than EQ, because the newline that Load appends can advance the line once more
    // before the end token.
    EXPECT_GE(got.back().line, last_line);
    got.pop_back();
    EXPECT_EQ(got, expected);
    // Error class 0 shows that an unclosed string or operator word dropped at the end of input is
    // not reported.
    EXPECT_EQ(get_error_class(), 0);  // no case reports anything, dropped strings included
  }
}

struct ValueCase {
  const char* word;
  int token;
  // The full name that get_token_value must lead to, so abbreviations like "mi" are checked
  // against the name they expand to.
  const char* name;  // the variable's or constant's name
};

TEST_F(LexerTest, WordsCarryTheirTableIndex) {
  // Inputs in mixed case and in abbreviated form, each expected to resolve to the same table entry
  // as the full lower-case name.
  const ValueCase cases[] = {
      {"color", kTokenVariable, "color"},   {"COLOR", kTokenVariable, "color"},
      {"CoL", kTokenVariable, "color"},     {"mi", kTokenVariable, "midline_joint"},
      {"cl", kTokenVariable, "class"},      {"pattern", kTokenVariable, "pattern"},
      {"pattern_c", kTokenVariable, "pattern_color"},
      {"m", kTokenConstant, "meters"},      {"milli", kTokenConstant, "millimeters"},
      {"text", kTokenConstant, "text"},     {".true.", kTokenConstant, ".true."},
      {"No_Tag_Num", kTokenConstant, "no_tag_num"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.word);
    Load(c.word);
    ASSERT_EQ(next_token(), c.token);
    const int value = get_token_value();
    // A negative value would mean an unknown word; every case here names a real entry.
    ASSERT_GE(value, 0);
    // The index is turned back into a name through the table accessors, so the test does not
    // depend on table order.
    EXPECT_STREQ(c.token == kTokenVariable ? var_name(value) : const_name(value), c.name);
    EXPECT_STREQ(get_token_text(), c.word);
  }
  EXPECT_EQ(get_error_class(), 0);
}

TEST_F(LexerTest, RepeatedWordsKeepTheirMeaningInOneTable) {
  ::testing::internal::CaptureStderr();  // the unknown words' messages
  // The lexer remembers recent words; every name of every table, in full and
  // abbreviated, three times in one input (in other orders and cases the
  // second and third time), must still come out as the tables say.
  std::vector<std::string> words = {"if",        "then", "else", "endif", "switch", "case", "default",
                                    "endswitch", "stop", "and",  "or",    "not",    "in",   "ni",
                                    "eq",        "ne",   "lt",   "gt",    "le",     "ge"};
  // Each table name is added twice, in full and cut to its min_abbrev length, the shortest form
  // the lexer should accept.
  for (const PredefinedVariable& v : kPredefinedVariables) {
    words.push_back(v.name);
    words.push_back(words.back().substr(0, static_cast<std::size_t>(v.min_abbrev)));
  }
  for (const NamedConstant& c : kNamedConstants) {
    words.push_back(c.name);
    words.push_back(words.back().substr(0, static_cast<std::size_t>(c.min_abbrev)));
  }
  // The source lists the words forward, then backward, then in upper case, so each word is met
  // again after others have been read.
  std::vector<std::string> order = words;
  order.insert(order.end(), words.rbegin(), words.rend());
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Steps through the words by 7 modulo the count; with 10 words that is 0, 7, 4, 1, 8, 5, 2, 9,
    // 6, 3.
    std::string upper = words[(i * 7) % words.size()];
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    order.push_back(upper);
  }
  std::string source;
  // One word per line, so no two words can run together.
  for (const std::string& word : order) source += word + "\n";
  Load(source);
  for (const std::string& word : order) {
    SCOPED_TRACE(word);
    std::string lowered = word;
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const int token = next_token();
    // The expected token comes from the lookup functions rather than a hard-coded list. Keywords
    // are checked first, in the same order the lexer uses.
    if (find_keyword(lowered) != kTokenEnd) {
      EXPECT_EQ(token, find_keyword(lowered));
    } else if (find_variable(lowered) >= 0) {
      ASSERT_EQ(token, kTokenVariable);
      EXPECT_EQ(get_token_value(), find_variable(lowered));
    } else {
      // A constant, or an unknown word (a few long variable names cannot be
      // written as words), reported as constant -1 at each use.
      ASSERT_EQ(token, kTokenConstant);
      // find_constant returns -1 for words no table names, which matches the -1 the lexer gives
      // them.
      EXPECT_EQ(get_token_value(), find_constant(lowered));
    }
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(LexerTest, RepeatedUnknownWordIsReportedEachTime) {
  // "FOO" differs only in case, so it counts as the same word and must be reported a third time
  // despite the lexer's memory of recent words.
  Load("foo color foo color FOO");
  ::testing::internal::CaptureStderr();
  const std::vector<int> tokens = {kTokenConstant, kTokenVariable, kTokenConstant, kTokenVariable,
                                   kTokenConstant};
  for (int expected : tokens) {
    EXPECT_EQ(next_token(), expected);
    if (expected == kTokenConstant) {
      EXPECT_EQ(get_token_value(), -1);
    }
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t reported = 0;
  // Each search starts one byte past the previous hit, counting every occurrence of the marker in
  // the captured output.
  for (std::size_t at = err.find("0df2806c"); at != std::string::npos; at = err.find("0df2806c", at + 1))
    ++reported;
  EXPECT_EQ(reported, 3u) << err;
}

// A run of NULs inside the text is one unknown word, reported once at the
// line where it starts; it ends the token it interrupts and the scan goes on
// behind it. NULs with nothing but blanks and line ends after them are padding.
TEST_F(LexerTest, NulRunsAreOneUnknownWordAndPaddingEndsTheInput) {
  struct NulCase {
    std::string source;
    std::vector<Lexed> tokens;  // before the end
    // Also decides the expected error class: 3 when any report is expected, 0 otherwise.
    int reported;               // unknown-word messages
  } cases[] = {
      {std::string("col \0\0\0weight\n", 15), {{kTokenVariable, "col", 1}, {kTokenVariable, "weight", 1}}, 1},
      {std::string("col\0weight\n", 11), {{kTokenVariable, "col", 1}, {kTokenVariable, "weight", 1}}, 1},
      {std::string("! note \0\ncol\n", 13), {{kTokenVariable, "col", 2}}, 1},
      {std::string("col 'ab\0cd' weight\n", 19),
       {{kTokenVariable, "col", 1}, {kTokenString, "abcd", 1}, {kTokenVariable, "weight", 1}}, 1},
      {std::string("col\n\0\0 \r\n\0\n", 12), {{kTokenVariable, "col", 1}}, 0},
      {std::string("col \0 \n\0 weight\n", 17), {{kTokenVariable, "col", 1}, {kTokenVariable, "weight", 2}}, 2},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    // Load does not clear the error class, so each case clears it itself before the class check
    // below.
    set_error_class(0);
    ::testing::internal::CaptureStderr();
    std::vector<Lexed> got = LexAll(c.source);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().token, kTokenEnd);
    got.pop_back();
    EXPECT_EQ(got, c.tokens);
    int reported = 0;
    for (std::size_t at = err.find("0df2806c"); at != std::string::npos; at = err.find("0df2806c", at + 1))
      ++reported;
    EXPECT_EQ(reported, c.reported) << err;
    // A report sets the syntax class, while padding, as in the fifth case, leaves the class at 0.
    EXPECT_EQ(get_error_class(), c.reported > 0 ? 3 : 0);
  }
}

TEST_F(LexerTest, WordAtTheVeryEndOfTheBufferIsDropped) {
  // Called without Load, so the buffer lacks the trailing newline and the word has nothing after
  // it to end it.
  lexer_set_input("color", 5);
  EXPECT_EQ(next_token(), kTokenEnd);
  EXPECT_STREQ(get_token_text(), "");
}


TEST_F(LexerTest, EmptyInputEndsAtOnce) {
  // Even with no bytes at all, the line stays at its starting value of 1.
  lexer_set_input("", 0);
  EXPECT_EQ(next_token(), kTokenEnd);
  EXPECT_STREQ(get_token_text(), "");
  EXPECT_EQ(get_line(), 1);
}

// ---- Unknown words ---------------------------------------------------------

TEST_F(LexerTest, UnknownWordIsReportedAndBecomesConstantMinusOne) {
  // Words that no table names, including punctuation pairs, high bytes and a leading '$'; each
  // must come out as one constant token.
  const char* cases[] = {"FOO", "co", "t", "angles", "&|", "x~", "\xE9t\xE9", "$a_b"};
  for (const char* word : cases) {
    SCOPED_TRACE(word);
    set_error_class(0);
    Load(std::string("\n") + word);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(next_token(), kTokenConstant);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0df2806c"), std::string::npos) << err;
    EXPECT_EQ(get_token_value(), -1);
    EXPECT_EQ(get_error_class(), kClassSyntax);
    EXPECT_EQ(get_line(), 2);
  }
}

TEST_F(LexerTest, HighBytesEndAWordAndStartAnother) {
  ::testing::internal::CaptureStderr();
  // Expects three tokens: "col", the high byte as an unknown constant, and the end.
  const std::vector<Lexed> got = LexAll("col\xE9");
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (Lexed{kTokenVariable, "col", 1}));
  EXPECT_EQ(got[1], (Lexed{kTokenConstant, "\xE9", 1}));
}

TEST_F(LexerTest, ParseGoesOnAfterAnUnknownWord) {
  ::testing::internal::CaptureStderr();
  // The unknown word keeps its place as a constant, so the rest of the line and the next line lex
  // as usual.
  const std::vector<int> got = Tokens("foo = 1\ncol = 2");
  ::testing::internal::GetCapturedStderr();
  const std::vector<int> expected = {kTokenConstant, kTokenAssign, kTokenInteger, kTokenVariable,
                                     kTokenAssign,   kTokenInteger, kTokenEnd};
  EXPECT_EQ(got, expected);
}

// ---- Numbers ---------------------------------------------------------------

TEST_F(LexerTest, IntegersConvertExactlyUpTo32Bits) {
  // "007" checks that leading zeros give decimal 7; INT_MAX is the largest value that converts
  // without warning.
  Load("0 007 2147483647");
  const int expected[] = {0, 7, INT_MAX};
  for (int value : expected) {
    ASSERT_EQ(next_token(), kTokenInteger);
    EXPECT_EQ(get_last_integer(), value);
  }
  EXPECT_EQ(get_error_class(), 0);
}

TEST_F(LexerTest, OverflowingIntegerWarnsAndKeepsTheLargestValue) {
  // One value just past INT_MAX and one far beyond it; both clamp to INT_MAX and only warn.
  for (const char* text : {"2147483648", "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    Load(text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(next_token(), kTokenInteger);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0df28010"), std::string::npos) << err;
    EXPECT_EQ(get_last_integer(), INT_MAX);
    // The text stays as written, so messages can show the number the source gave, not the clamped
    // value.
    EXPECT_STREQ(get_token_text(), text);
    EXPECT_EQ(get_error_class(), 0);  // a warning leaves the class alone
  }
}

TEST_F(LexerTest, RealsConvertWithThePoint) {
  // A point with digits on only one side still makes a real: ".125" is 0.125 and "10." is 10.0.
  Load("2.5 .125 10.");
  const double expected[] = {2.5, 0.125, 10.0};
  for (double value : expected) {
    ASSERT_EQ(next_token(), kTokenReal);
    EXPECT_DOUBLE_EQ(get_last_real(), value);
  }
  EXPECT_EQ(get_error_class(), 0);
}

TEST_F(LexerTest, RealOutOfRangeWarnsAndKeepsTheConvertedValue) {
  // 400 nines before the point exceed the double range, so the conversion gives infinity and a
  // warning instead of an error.
  const std::string huge = std::string(400, '9') + ".0";
  Load(huge);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(next_token(), kTokenReal);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("0df28010"), std::string::npos) << err;
  EXPECT_TRUE(std::isinf(get_last_real()));
  EXPECT_EQ(get_error_class(), 0);
}

// ---- Strings and interning -------------------------------------------------

TEST_F(LexerTest, StringsAreInternedIntoTheTargetPool) {
  // With no target pool set, strings go into pool 0. Both quote styles intern the same content to
  // one entry.
  Load("'abc' \"abc\" 'ABC' 'abc'");
  int values[4];
  for (int& value : values) {
    ASSERT_EQ(next_token(), kTokenString);
    value = get_token_value();
  }
  EXPECT_EQ(values[0], values[1]);
  EXPECT_NE(values[0], values[2]);  // interning is case-sensitive
  EXPECT_EQ(values[0], values[3]);
  EXPECT_STREQ(string_at(0, values[0]), "abc");
  EXPECT_STREQ(string_at(0, values[2]), "ABC");
  // Two entries: "abc" interned once for three uses, plus "ABC".
  EXPECT_EQ(string_count(0), 2);
}

TEST_F(LexerTest, TargetPoolsFollowTheAssignedVariable) {
  // For kVarStyle the pools are string pool 3 and series pool 1, read from the variable's pool
  // fields.
  set_target_pools(kVarStyle);
  EXPECT_EQ(target_string_pool(), 3);
  EXPECT_EQ(target_series_pool(), 1);
  // Load resets the lexer and so clears the pools set above; the kVarFont pools are therefore set
  // after Load, just before the string is read.
  Load("'dash'");
  set_target_pools(kVarFont);
  ASSERT_EQ(next_token(), kTokenString);
  EXPECT_EQ(string_count(1), 1);
  EXPECT_STREQ(string_at(1, get_token_value()), "dash");
  // Pool 0 stays empty, which shows the string went only into the target pool.
  EXPECT_EQ(string_count(0), 0);
  clear_target_pools();
  EXPECT_EQ(target_string_pool(), 0);
  EXPECT_EQ(target_series_pool(), 0);
}

TEST_F(LexerTest, ResetClearsTheTargetPools) {
  set_target_pools(kVarPattern);
  lexer_reset();
  EXPECT_EQ(target_string_pool(), 0);
}

// ---- Else-if chains --------------------------------------------------------

struct ChainCase {
  const char* source;
  // Counts every ENDIF token, the original one included.
  int endifs;  // ENDIF tokens the source yields
};

TEST_F(LexerTest, ElseIfOnOneLineSharesEndif) {
  // The pairs show the rule: an if on the same line as the preceding else joins that else's group,
  // and its closing endif is owed once per if of the chain.
  const ChainCase cases[] = {
      {"if else if endif", 2},
      {"if else if else if endif", 3},
      // Text between the else and the if does not break the chain.
      {"if\nelse col = 1 if\nendif", 2},
      // An if on the line after the else opens its own group.
      {"if\nelse\nif\nendif\nendif", 2},
      {"if\nendif", 1},
      // A stray endif at the top level owes nothing.
      {"endif", 1},
      // Inner group chained, outer not.
      {"if\nif else if\nendif\nendif", 3},
      // An else-if joins the innermost open group.
      {"if\nif\nelse if\nendif\nendif", 3},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.source);
    int endifs = 0;
    for (const Lexed& t : LexAll(c.source)) endifs += t.token == kTokenEndif ? 1 : 0;
    EXPECT_EQ(endifs, c.endifs);
  }
}

TEST_F(LexerTest, PendingEndifsHaveEmptyTextAndReadNoInput) {
  const std::vector<Lexed> got = LexAll("if else if else if\nendif col");
  const std::vector<Lexed> expected = {
      {kTokenIf, "if", 1},    {kTokenElse, "else", 1},     {kTokenIf, "if", 1},
      {kTokenElse, "else", 1}, {kTokenIf, "if", 1},        {kTokenEndif, "endif", 2},
      {kTokenEndif, "", 2},    {kTokenEndif, "", 2},       {kTokenVariable, "col", 2},
      {kTokenEnd, "", 3},
  };
  EXPECT_EQ(got, expected);
}

// The source bytes each token's range covers, the end of input included
// (an empty range behind the added newline, or where NUL padding begins).
struct RangeCase {
  std::string source;
  std::vector<std::string> ranges;
};

TEST_F(LexerTest, TokensKnowTheBytesTheyCover) {
  // Carriage returns and comments fall outside every range. In the last case the extra ENDIF
  // reports the bytes of the endif before it.
  const RangeCase cases[] = {
      {"color = 3", {"color", "=", "3", ""}},
      {"level>=2.5 .and. level<>.5", {"level", ">=", "2.5", ".and.", "level", "<>", ".5", ""}},
      {"  (1,2)", {"(", "1", ",", "2", ")", ""}},
      {"style = 'a\nb' \"c\"", {"style", "=", "'a\nb'", "\"c\"", ""}},
      {"weight\r\n=\r\n1\r", {"weight", "=", "1", ""}},
      {"! a comment\nstop ; another", {"stop", ""}},
      {"if else if\nendif stop", {"if", "else", "if", "endif", "endif", "stop", ""}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.source);
    Load(c.source);
    std::vector<std::string> got;
    // Starting at -1 lets the loop run at least once; the cap of 100 tokens stops a lexer that
    // never ends.
    for (int token = -1; token != kTokenEnd && got.size() < 100;) {
      token = next_token();
      ASSERT_LE(lexer_token_start(), lexer_token_end());
      ASSERT_LE(lexer_token_end(), source_.size());
      got.push_back(source_.substr(lexer_token_start(), lexer_token_end() - lexer_token_start()));
    }
    EXPECT_EQ(got, c.ranges);
    // After the end token the start sits at the size of the buffer, just past the added newline.
    EXPECT_EQ(lexer_token_start(), source_.size());
  }
}

TEST_F(LexerTest, PaddingEndsTheInputWhereItBegins) {
  // "stop" and one blank take bytes 0 to 4, so the NUL padding begins at offset 5.
  Load(std::string("stop \0\0\n", 8));
  EXPECT_EQ(next_token(), kTokenStop);
  EXPECT_EQ(next_token(), kTokenEnd);
  EXPECT_EQ(lexer_token_start(), 5u);
  EXPECT_EQ(lexer_token_end(), 5u);
}

TEST_F(LexerTest, ResetForgetsOpenGroups) {
  // Leaves a chain open. Tokens then calls Load, whose lexer_reset forgets it, so the lone endif
  // yields one ENDIF.
  LexAll("if else if");
  EXPECT_EQ(Tokens("endif"), (std::vector<int>{kTokenEndif, kTokenEnd}));
}

TEST_F(LexerTest, HundredOpenIfGroupsAreAllowed) {
  std::string source;
  // One hundred nested groups, each if on its own line, is exactly the limit and must pass without
  // an error.
  for (int i = 0; i < kMaxIfGroups; ++i) source += "if\n";
  for (int i = 0; i < kMaxIfGroups; ++i) source += "endif\n";
  int ifs = 0;
  int endifs = 0;
  for (const Lexed& t : LexAll(source)) {
    ifs += t.token == kTokenIf ? 1 : 0;
    endifs += t.token == kTokenEndif ? 1 : 0;
  }
  EXPECT_EQ(ifs, kMaxIfGroups);
  EXPECT_EQ(endifs, kMaxIfGroups);
  EXPECT_EQ(get_error_class(), 0);
}

TEST_F(LexerTest, HundredAndFirstIfGroupEndsTheCompile) {
  std::string source;
  for (int i = 0; i <= kMaxIfGroups; ++i) source += "if\n";
  Load(source);
  // The first 100 ifs are read normally; the 101st call to next_token must throw.
  for (int i = 0; i < kMaxIfGroups; ++i) ASSERT_EQ(next_token(), kTokenIf);
  ::testing::internal::CaptureStderr();
  int aborted_class = 0;
  try {
    next_token();
  } catch (const CompileAbort& abort) {
    aborted_class = abort.error_class;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(aborted_class, kClassFatal);
  EXPECT_NE(err.find("0df280f4"), std::string::npos) << err;
}

TEST_F(LexerTest, ChainedIfsDoNotCountAsGroups) {
  // Many ifs chained on one line stay in one group.
  std::string source = "if";
  // 200 else-ifs on one line, plus the first if, make 201 ifs in a single group, well past the
  // limit of 100 groups.
  for (int i = 0; i < 2 * kMaxIfGroups; ++i) source += " else if";
  source += "\nendif";
  int endifs = 0;
  for (const Lexed& t : LexAll(source)) endifs += t.token == kTokenEndif ? 1 : 0;
  // The single endif becomes one ENDIF per if of the chain.
  EXPECT_EQ(endifs, 2 * kMaxIfGroups + 1);
  EXPECT_EQ(get_error_class(), 0);
}

// ---- Token length ----------------------------------------------------------

TEST_F(LexerTest, TokenOfTheFullLengthIsKept) {
  const std::string content(kMaxTokenLength, 'x');
  // The quotes do not count toward the limit, so a string of exactly 1024 content characters is
  // accepted.
  Load("'" + content + "'");
  ASSERT_EQ(next_token(), kTokenString);
  EXPECT_EQ(std::string(get_token_text()), content);
  // "1." plus 1022 digits is exactly 1024 characters; the trailing blank ends the number before
  // the end of the buffer.
  const std::string digits = "1." + std::string(kMaxTokenLength - 2, '5');
  Load(digits + " ");
  ASSERT_EQ(next_token(), kTokenReal);
  EXPECT_EQ(std::string(get_token_text()), digits);
  EXPECT_EQ(get_error_class(), 0);
}

TEST_F(LexerTest, OverlongTokenEndsTheCompileBeforeLookup) {
  // One character over the limit in each kind of token, including "1." plus 1023 digits for the
  // real.
  const std::string longer(kMaxTokenLength + 1, 'x');
  // A word, a string, an integer and a real, each one byte too long.
  for (const std::string& source : {longer, "'" + longer + "'", "\n" + std::string(kMaxTokenLength + 1, '7'),
                                    "1." + std::string(kMaxTokenLength - 1, '5')}) {
    SCOPED_TRACE(source.substr(0, 2));
    set_error_class(0);
    Load(source);
    ::testing::internal::CaptureStderr();
    int aborted_class = 0;
    try {
      next_token();
    } catch (const CompileAbort& abort) {
      aborted_class = abort.error_class;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(aborted_class, kClassFatal);
    EXPECT_NE(err.find("0df28054"), std::string::npos) << err;
    // The abort comes before any table lookup, so no unknown-word marker appears for the over-long
    // word.
    EXPECT_EQ(err.find("0df2806c"), std::string::npos) << err;  // never looked up
    // Whatever text is left in the lexer state stays within the limit even after the abort.
    EXPECT_LE(std::string(get_token_text()).size(), static_cast<std::size_t>(kMaxTokenLength));
  }
}

}  // namespace

// Uses no fixture because it calls only find_keyword. Abbreviations ("endi"), longer words
// ("stops"), the empty word and variable names all give kTokenEnd.
TEST(LexerKeywords, FindKeywordIgnoresCaseButNotAbbreviation) {
  struct Case {
    const char* word;
    int token;
  } cases[] = {
      {"if", kTokenIf},          {"ENDIF", kTokenEndif},   {"EndSwitch", kTokenEndswitch},
      {".In.", kTokenIn},        {"&&", kTokenAnd},        {"||", kTokenOr},
      {"ni", kTokenNi},          {".NOT.", kTokenNot},     {"endi", kTokenEnd},
      {"stops", kTokenEnd},      {"", kTokenEnd},          {"level", kTokenEnd},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_keyword(c.word), c.token) << c.word;
  // A word longer than any keyword is none, whatever it starts with.
  EXPECT_EQ(find_keyword(std::string(40, 'e')), kTokenEnd);
  EXPECT_EQ(find_keyword("endswitch" + std::string(30, 'x')), kTokenEnd);
}
