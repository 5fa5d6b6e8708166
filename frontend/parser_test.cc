/*
 * Tests of the parser, run through tree_text's parse_tree and through read_source_text with
 * parse_source_text. The fixture writes a message catalog whose texts echo each message's number
 * and first two arguments, routes printed messages into a shared vector, and frees the compile's
 * pools before and after each test. Most tests compare the printed tree of the root Compound, the
 * messages and the error class with expected values. Others check the source ranges recorded for
 * nodes, very large or deep inputs, and fatal ends that throw CompileAbort.
 */
#include "frontend/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/compile_driver.h"
#include "driver/diagnostics.h"
#include "driver/file_toolkit.h"
#include "frontend/lexer.h"
#include "frontend/syntax_tree.h"
#include "frontend/tree_text_test.h"
#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace {

using tree_text::describe;
using tree_text::expect_long_text;

// Parses small inputs the way the compile driver does (tree_text's
// parse_tree) and collects the printed messages from a catalog whose texts
// show number and arguments: "0DF28074[3|endif]".
struct ParserTest : testing::Test {
  // Static, because collect is a plain function passed as the output callback and has no object to
  // reach; free_all and parse_text empty it.
  static inline std::vector<std::string> lines;
  std::string catalog;

  // Ignores the message number and the callback's integer argument and keeps only the printed
  // text, in print order.
  static void collect(std::uint32_t, char* text, std::intptr_t) { lines.push_back(text); }

  void SetUp() override {
    std::vector<test_catalog::Message> messages;
    // One catalog entry for each number from kMsgCannotOpen through kMsgSeriesOdd in steps of 8;
    // "%08X[$1|$2]" prints the number as eight hex digits, then the first two arguments, so the
    // expected strings below can name a message by its number.
    for (std::uint32_t number = kMsgCannotOpen; number <= kMsgSeriesOdd; number += 8) {
      char text[32];
      std::snprintf(text, sizeof text, "%08X[$1|$2]", number);
      messages.push_back({number, text});
    }
    // Added on its own with its text written out, since the loop reaches only numbers that are a
    // multiple of 8 above kMsgCannotOpen.
    messages.push_back({kMsgNumberConversion, "0DF28010[$1|$2]"});
    // The catalog's path is kept so that TearDown can close the same file.
    catalog = test_catalog::write("parser.msg", test_catalog::build(0x5F2, messages));
    // The message lock, the file toolkit, the catalog and the callback are set up before any parse
    // can print; a failing ASSERT here ends the test before it runs.
    message_lock_init();
    ASSERT_EQ(init_file_toolkit(), 0);
    ASSERT_EQ(open_message_file(catalog.c_str()), 0);
    set_output_callback(collect, 0);
    // Clears whatever an earlier test left in the pools or in lines.
    free_all();
  }

  // Undoes SetUp in reverse order, after the pools are freed.
  void TearDown() override {
    free_all();
    close_message_file(catalog.c_str());
    release_file_toolkit();
    message_lock_term();
  }

  // reset_compile frees the compile's state, so the next parse starts with empty pools.
  static void free_all() {
    reset_compile();
    lines.clear();
  }

  // Parses text as a fresh compile and returns the root Compound; *result
  // gets parse's result.
  static std::int32_t parse_text(const std::string& text, int* result = nullptr) {
    // Each case sees only the messages of its own parse.
    lines.clear();
    return tree_text::parse_tree(text, result);
  }
};

struct TreeCase {
  const char* source;
  const char* tree;
};

// In describe's text, braces hold a statement list, parentheses an operator with its operands, and
// brackets the values after .in. or .ni.; "1 - 2 - 3" nests to the left, and unary minus takes the
// whole product in "-level * 2".
TEST_F(ParserTest, BuildsTreesWithTheOperatorsBinding) {
  const TreeCase cases[] = {
      {"color = 1 + 2 * 3", "{(= color (+ 1 (* 2 3)))}"},
      {"color = 1 - 2 - 3", "{(= color (- (- 1 2) 3))}"},
      {"color = -level * 2", "{(= color (neg (* level 2)))}"},
      {"color = -level + 2", "{(= color (+ (neg level) 2))}"},
      {"if (.not. level .or. weight) then stop endif", "{(if (.or. (.not. level) weight) {stop})}"},
      {"if (level .or. weight .and. color) then stop endif",
       "{(if (.and. (.or. level weight) color) {stop})}"},
      {"if (.not. level .eq. 2) then stop endif", "{(if (.eq. (.not. level) 2) {stop})}"},
      {"if (level + 1 .in. 1, 2) then stop endif", "{(if (.in. (+ level 1) [1 2]) {stop})}"},
      {"if (level .eq. weight .ni. 1) then stop endif", "{(if (.eq. level (.ni. weight [1])) {stop})}"},
      {"if (level .in. weight) then stop endif", "{(if (.in. level [weight]) {stop})}"},
      {"if (level .in. 1 - 5, -2, 'a', true) then stop endif",
       "{(if (.in. level [(.. 1 5) -2 'a' true]) {stop})}"},
      {"color = (1 + 2 + 3)", "{(= color (+ (+ 1 2) 3))}"},
      {"color = (7)", "{(= color 7)}"},
      {"color = (1, 2.5, 3)", "{(= color (series0 1 2.5 3))}"},
      {"style = (1, 2, 3, 4)", "{(= style (series1 1 2 3 4))}"},
      {"weight = 1:2:3", "{(= weight wu123)}"},
      {"weight = :5", "{(= weight wu50)}"},
      {"weight = ::7", "{(= weight wu7)}"},
      {"weight = 1:", "{(= weight wu100)}"},
      {"weight = 1.5::", "{(= weight wu150)}"},
      {"weight = 1:2:", "{(= weight wu120)}"},
      {"weight = :2:3", "{(= weight wu23)}"},
      {"font = 'abc' font = 'abc' color = 'abc'", "{(= font 'abc'@1) (= font 'abc'@1) (= color 'abc')}"},
      {"stop stop", "{stop stop}"},
      {"if (level) then color = 1 else color = 2 stop endif",
       "{(if level {(= color 1)} {(= color 2) stop})}"},
      {"if (level) then stop else if (weight) then stop endif",
       "{(if level {stop} {(if weight {stop})})}"},
      {"switch (level) case -5? stop case 1 - 3? default? color = 1 stop endswitch",
       "{(switch level {(case -5 {stop}) (case (.. 1 3) {}) (default {(= color 1) stop})})}"},
      {"switch (level) case -2.5? stop case -1:? stop endswitch",
       "{(switch level {(case -2.5r {stop}) (case wu100 {stop})})}"},
  };
  // Each case must give its tree and be accepted; the source is streamed into any failure message.
  for (const TreeCase& c : cases) {
    int result = -1;
    std::int32_t root = parse_text(c.source, &result);
    EXPECT_EQ(describe(root), c.tree) << c.source;
    EXPECT_EQ(result, kParseAccepted) << c.source;
  }
}

// An error class of 0 means that nothing was recorded.
TEST_F(ParserTest, WellFormedInputReportsNothing) {
  parse_text("if (level .eq. 1) then\n  color = 2\nelse\n  weight = 3\nendif\n");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(get_error_class(), 0);
}

struct RecoveryCase {
  const char* source;
  std::vector<std::string> messages;
  const char* tree;  // the root afterwards
};

TEST_F(ParserTest, ErrorRulesReportAtTheirPointAndTheParseGoesOn) {
  // Nodes made before an error stay on the node stack and end up in the
  // enclosing list; the compile stops after the parse, so nothing reads them.
  // An error rule's message is printed whenever the rule is reduced, during
  // recovery too.
  const RecoveryCase cases[] = {
      {"endif\n", {"0DF28074[1|endif]"}, "{}"},
      {"ENDIF stop endif", {"0DF28074[1|ENDIF]", "0DF28074[1|endif]"}, "{stop}"},
      {"endif\ncolor = 1\n", {"0DF28074[1|endif]"}, "{(= color 1)}"},
      {"! only a comment\n", {"0DF28074[3|]"}, "{}"},
      {"", {"0DF28074[2|]"}, "{}"},
      {"if color = 1 endif", {"0DF2807C[1|color]", "0DF28074[1|endif]"}, "{(= color 1)}"},
      {"if ( ) then stop endif", {"0DF28084[1|)]", "0DF28074[1|endif]"}, "{stop}"},
      {"if (1 then stop endif", {"0DF2808C[1|then]", "0DF28074[1|endif]"}, "{1 stop}"},
      {"if (1)\ncolor = 1\nendif", {"0DF28094[2|color]", "0DF28074[3|endif]"}, "{1 (= color 1)}"},
      {"if (1) then stop endswitch", {"0DF2809C[1|endswitch]"}, "{stop}"},
      {"switch color\nstop", {"0DF280A4[1|color]", "0DF280BC[2|stop]"}, "{(lvalue color) stop}"},
      {"switch ( ) case 1? stop endswitch", {"0DF280AC[1|)]", "0DF28074[1|endswitch]"}, "{stop}"},
      {"switch (color case", {"0DF280B4[1|case]"}, "{color}"},
      {"color 1\nstop", {"0DF280BC[1|1]"}, "{(lvalue color) stop}"},
      {"color = then stop", {"0DF280C4[1|then]"}, "{(lvalue color) stop}"},
      {"switch (color) stop endswitch", {"0DF280CC[1|stop]"}, "{(switch color {})}"},
      {"switch (color) case ? stop endswitch", {"0DF280D4[1|?]"}, "{(switch color {})}"},
      // A colon makes the label a working-units value; the missing "?" is
      // found at the next token.
      {"switch (color) case 1: stop endswitch", {"0DF280DC[1|stop]"}, "{(switch color {wu100})}"},
      {"switch (color) default stop endswitch", {"0DF280E4[1|stop]"}, "{(switch color {})}"},
      {"switch (color) case 1? case 2? stop endswitch", {"0DF28074[1|case]"},
       "{(switch color {(case 1 {}) (case 2 {stop})})}"},
  };

  for (const RecoveryCase& c : cases) {
    std::int32_t root = parse_text(c.source);
    EXPECT_EQ(lines, c.messages) << c.source;
    EXPECT_EQ(get_error_class(), kClassSyntax) << c.source;
    EXPECT_EQ(describe(root), c.tree) << c.source;
  }
}

TEST_F(ParserTest, StatementsAfterAnErrorAreKept) {
  std::int32_t root = parse_text("color = 1\nif x\nweight = 2\nstop\n");
  // Only the count and the first line are checked.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0DF2806C[2|x]");  // the lexer's unknown word
  // The statement before the error and the ones after recovery stay.
  std::string tree = describe(root);
  EXPECT_NE(tree.find("(= color 1)"), std::string::npos) << tree;
  EXPECT_NE(tree.find("stop"), std::string::npos) << tree;
}

TEST_F(ParserTest, SeriesOfTheWrongLengthIsReportedAndKept) {
  // Both series are reported on their own lines, and the error class becomes semantic, not syntax.
  // The tree keeps both nodes unchanged.
  std::int32_t root = parse_text("color = (1, 2)\nstyle = (1, 2, 3)\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"0DF2816C[1|]", "0DF28174[2|]"}));
  EXPECT_EQ(get_error_class(), kClassSemantic);
  EXPECT_EQ(describe(root), "{(= color (series0 1 2)) (= style (series1 1 2 3))}");
}

TEST_F(ParserTest, AbandonedSeriesDoesNotCountTowardTheNext) {
  // The unfinished "(1, 2" is dropped at "stop". The next series must then count three values of
  // its own, so it parses cleanly and prints nothing.
  std::int32_t root = parse_text("color = (1, 2 stop\ncolor = (1, 2, 3)\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"0DF280C4[1|stop]"}));
  EXPECT_EQ(get_error_class(), kClassSyntax);
  std::string tree = describe(root);
  EXPECT_NE(tree.find("(= color (series0 1 2 3))"), std::string::npos) << tree;
}

TEST_F(ParserTest, LargeSourceParsesWholeWhileItsReadPartIsGivenBack) {
  // The source behind the lexer goes back to the system every few megabytes
  // of reading; every statement of a source much larger than that must still
  // be read, with its own value, up to the last line.
  constexpr int kStatements = 1500000;  // about 20 MB
  std::string source;
  std::string tree = "{";
  // "weight = 996\n" is 13 bytes, the longest line, so 14 bytes per statement reserves enough;
  // each tree entry takes at most 15.
  source.reserve(static_cast<std::size_t>(kStatements) * 14);
  tree.reserve(static_cast<std::size_t>(kStatements) * 16);
  for (int i = 0; i < kStatements; ++i) {
    // Values below 997 keep every line short yet different, so a statement read from the wrong
    // place would show in the tree.
    std::string value = std::to_string(i % 997);
    source += "weight = " + value + "\n";
    tree += (i == 0 ? "(= weight " : " (= weight ") + value + ")";
  }
  tree += "}";
  int result = -1;
  std::int32_t root = parse_text(source, &result);
  EXPECT_EQ(result, kParseAccepted);
  EXPECT_TRUE(lines.empty());
  expect_long_text(describe(root), tree);
}

TEST_F(ParserTest, LongSumBuildsALeftDeepTree) {
  // A million terms: each "+" can be reduced as soon as the next "1" is read, so the stack stays
  // shallow however long the sum is.
  constexpr int kTerms = 1000000;
  std::string source = "color = 1";
  source.reserve(2 * kTerms + 16);
  for (int i = 1; i < kTerms; ++i) source += "+1";
  int result = -1;
  std::int32_t root = parse_text(source, &result);
  EXPECT_EQ(result, kParseAccepted);
  EXPECT_TRUE(lines.empty());
  std::string tree = "{(= color ";
  // The expected text opens kTerms - 1 "(+ " before the first 1 and closes one " 1)" per further
  // term.
  for (int i = 1; i < kTerms; ++i) tree += "(+ ";
  tree += "1";
  for (int i = 1; i < kTerms; ++i) tree += " 1)";
  tree += ")}";
  expect_long_text(describe(root), tree);
}

TEST_F(ParserTest, NestingBeyondTheStackEndsWithAMessage) {
  auto nested = [](int depth) {
    return "color = " + std::string(depth, '(') + "1" + std::string(depth, ')') + "\n";
  };
  int result = -1;
  // 100 entries below kParseStackSize: every "(" stays on the state stack until its ")" is read,
  // and this depth still fits.
  std::int32_t root = parse_text(nested(kParseStackSize - 100), &result);
  EXPECT_EQ(result, kParseAccepted);
  EXPECT_EQ(describe(root), "{(= color 1)}");

  // 100 entries beyond the stack: the parse is abandoned with a single message at "(", and the
  // error class is syntax.
  parse_text(nested(kParseStackSize + 100), &result);
  EXPECT_EQ(result, kParseAbandoned);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "0DF28074[1|(]");
  EXPECT_EQ(get_error_class(), kClassSyntax);
}

TEST_F(ParserTest, FatalLexerErrorLeavesPoolsFreeable) {
  // 'a' enters the string pool before the number longer than kMaxTokenLength ends the compile with
  // a fatal CompileAbort.
  std::string source = "font = 'a'\ncolor = " + std::string(kMaxTokenLength + 1, '7') + "\n";
  try {
    parse_text(source);
    ADD_FAILURE() << "the over-long token did not end the compile";
  } catch (const CompileAbort& abort) {
    EXPECT_EQ(abort.error_class, kClassFatal);
  }
  // The string is still counted after the throw, and free_all empties both pools; a parse
  // afterwards must start clean.
  EXPECT_EQ(string_count(1), 1);
  free_all();
  EXPECT_EQ(string_count(1), 0);
  EXPECT_EQ(node_count(), 0);
  // The next parse starts clean.
  EXPECT_EQ(describe(parse_text("stop")), "{stop}");
}

// Reads the file at path whole and parses it, as a compile does.
void read_and_parse(const std::string& path) {
  SourceText text;
  // parse_source_text receives read as it is, so it raises any read failure itself and frees the
  // text.
  int read = read_source_text(path.c_str(), &text);
  parse_source_text(path.c_str(), &text, read);
}

std::string write_file(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // On an open failure the path is still returned, and the read in the test then fails on it.
  if (file == nullptr) return path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// The source each node of the kinds below covers, in pool order, as
// "kind:text"; other kinds (lists, markers) are left out.
std::vector<std::string> covered_source(const std::string& source) {
  struct Named {
    NodeKind kind;
    const char* name;
  };
  constexpr Named kNames[] = {
      {NodeKind::If, "if"},          {NodeKind::Assign, "assign"},   {NodeKind::ListOp, "list"},
      {NodeKind::BinaryOp, "binary"}, {NodeKind::UnaryOp, "unary"},  {NodeKind::Stop, "stop"},
      {NodeKind::Lvalue, "target"},  {NodeKind::Integer, "int"},     {NodeKind::Real, "real"},
      {NodeKind::String, "string"},  {NodeKind::Variable, "var"},    {NodeKind::Series, "series"},
      {NodeKind::WorkingUnits, "wu"}, {NodeKind::Case, "case"},
  };
  std::vector<std::string> covered;
  for (std::int32_t index = 0; index < node_count(); ++index) {
    SourceRange range;
    // One node without a range turns the whole result into "no range", so a missing range shows as
    // one clear mismatch.
    if (!node_range(index, &range)) return {"no range"};
    for (const Named& named : kNames) {
      // A kind missing from kNames adds nothing; each listed kind adds the source text from
      // range.start up to range.end.
      if (named.kind == get_node(index).kind())
        covered.push_back(std::string(named.name) + ":" + source.substr(range.start, range.end - range.start));
    }
  }
  return covered;
}

struct CoverCase {
  const char* source;
  std::vector<std::string> covered;
};

TEST_F(ParserTest, NodesCoverTheSourceOfTheRulesThatMadeThem) {
  // A rule spans its first symbol's start to its last symbol's end, so a
  // parenthesised operand takes in its parentheses and a negative number its
  // sign (in a list of values, where it is part of the number); numbers taken
  // into a series or working units leave the pool.
  const CoverCase cases[] = {
      {"color = -(1 + 2) * level\n",
       {"target:color", "int:1", "int:2", "binary:1 + 2", "var:level", "binary:(1 + 2) * level",
        "unary:-(1 + 2) * level", "assign:color = -(1 + 2) * level"}},
      {"style = (1, 2.5)\nsize = 1:2:3 weight = -5\n",
       {"target:style", "series:(1, 2.5)", "assign:style = (1, 2.5)", "target:size", "wu:1:2:3",
        "assign:size = 1:2:3", "target:weight", "int:5", "unary:-5", "assign:weight = -5"}},
      {"if (level .in. -2, 1-3,\n'a\nb') then stop endif\n",
       {"var:level", "int:-2", "int:1", "int:3", "binary:1-3", "string:'a\nb'",
        "list:level .in. -2, 1-3,\n'a\nb'", "stop:stop", "if:if (level .in. -2, 1-3,\n'a\nb') then stop endif"}},
  };
  // Ranges are recorded only while this switch is on; it is turned off again before the test ends.
  record_node_ranges(true);
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.source);
    parse_text(c.source);
    EXPECT_EQ(covered_source(c.source), c.covered);
  }
  record_node_ranges(false);
  // Without them, as tabvet parses, no node has a range.
  parse_text(cases[0].source);
  SourceRange range;
  EXPECT_FALSE(node_range(0, &range));
}

TEST_F(ParserTest, ReadFileWithoutFinalNewlineParses) {
  // The file ends in "stop" with no newline and uses "\r\n" within.
  std::string path = write_file("parser_stop.pt", "color = 1\r\nstop");
  // The Marker pushed before the parse and the Compound made after it close the statements into
  // one list, which pop_node returns.
  make_node(NodeKind::Marker, kMarkerStatements);
  read_and_parse(path);
  make_node(NodeKind::Compound, 0);
  EXPECT_EQ(describe(pop_node()), "{(= color 1) stop}");
  EXPECT_TRUE(lines.empty());
}

TEST_F(ParserTest, ReadFailuresAreFatal) {
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {write_file("parser_empty.pt", ""), "0DF2802C[|]"},
      {testing::TempDir() + "parser_missing.pt", nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts with empty pools and no messages, because the previous case's abort left
    // its state behind.
    free_all();
    try {
      read_and_parse(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const CompileAbort& abort) {
      EXPECT_EQ(abort.error_class, kClassFatal);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.message != nullptr ? std::string(c.message) : "0DF28024[" + c.path + "|]");
  }
}

}  // namespace
