/*
 * Table-driven tests fix the behaviour of the four functions in value_kinds.h: validate_value kind
 * by kind, check_literal, variable_value_kind and split_list. Most validate_value tests build a
 * list of ValidateCase rows and hand it to run_validate_cases. That helper runs each row on a
 * fresh copy of its input and checks both the result code and the text left behind. Rows share
 * nothing, so their order within a list does not matter, and a failing row does not stop the rows
 * after it.
 */
#include "featurevalues/value_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// These are the two values of validate_value's is_list argument: 0 checks the whole text as one
// value, and 1 first cuts it into items at commas.
constexpr int kSingle = 0;
constexpr int kList = 1;

// One validation: the text as read, how it is checked, and what comes back.
struct ValidateCase {
  const char* input;       // text given to validate_value
  int kind;                // value kind
  int is_list;             // kSingle or kList
  int result;              // expected result code
  const char* normalised;  // expected text afterwards
};

// EXPECT rather than ASSERT lets every row run. The trace puts the input between brackets so that
// leading or trailing blanks show in a failure message.
void run_validate_cases(const std::vector<ValidateCase>& cases) {
  for (const ValidateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.is_list ? " list " : " single ")
                                    << "[" << c.input << "]");
    // validate_value rewrites its argument in place, so each row gets its own copy to compare
    // against normalised afterwards.
    std::string text = c.input;
    EXPECT_EQ(validate_value(text, c.kind, c.is_list), c.result);
    // The text is checked even when the code is a failure, because normalisation happens whether
    // or not an item is valid.
    EXPECT_EQ(text, c.normalised);
  }
}

// A quoted name of length characters between its quotes: 'aaaa...'.
std::string quoted_name(size_t length, char fill = 'a') { return "'" + std::string(length, fill) + "'"; }

// A leading minus passes only when the whole value is a signed number ("-5", "- 5"). After an
// operator, a minus may stand before any operand ("2*-(1+2)"). A dangling operator at the end is
// accepted. Integer variables such as weight and named constants such as cell are operands, while
// a real variable or a keyword is not. kKindInteger2 follows the same rules for a single value.
TEST(ValidateValue, IntegerExpressions) {
  run_validate_cases({
      {"3+4*(2-1)", kKindInteger, kSingle, kValueOk, "3+4*(2-1)"},
      {"  3+  ", kKindInteger, kSingle, kValueOk, "3+"},  // trailing operator let through
      {"(3", kKindInteger, kSingle, kValueUnbalanced, "(3"},
      {"3)", kKindInteger, kSingle, kValueUnbalanced, "3)"},
      {"3 4", kKindInteger, kSingle, kValueNoOperator, "3 4"},
      {"(3 4)", kKindInteger, kSingle, kValueNoOperatorInParens, "(3 4)"},
      {"3+*4", kKindInteger, kSingle, kValueBadIntegerOperand, "3+*4"},
      {"-5", kKindInteger, kSingle, kValueOk, "-5"},
      {"- 5", kKindInteger, kSingle, kValueOk, "- 5"},
      {"-x", kKindInteger, kSingle, kValueBadIntegerOperand, "-x"},
      {"-weight", kKindInteger, kSingle, kValueBadIntegerOperand, "-weight"},
      {"-(5)", kKindInteger, kSingle, kValueBadIntegerOperand, "-(5)"},
      {"-5+3", kKindInteger, kSingle, kValueBadIntegerOperand, "-5+3"},
      {"2*-3", kKindInteger, kSingle, kValueOk, "2*-3"},
      {"2*-(1+2)", kKindInteger, kSingle, kValueOk, "2*-(1+2)"},
      {"2.5", kKindInteger, kSingle, kValueBadIntegerOperand, "2.5"},
      {"weight / 2", kKindInteger, kSingle, kValueOk, "weight / 2"},
      {"col + cell", kKindInteger, kSingle, kValueOk, "col + cell"},  // variable, constant
      {"angle", kKindInteger, kSingle, kValueBadIntegerOperand, "angle"},  // a real variable
      {"le", kKindInteger, kSingle, kValueBadIntegerOperand, "le"},  // a keyword, not a name
      {"()", kKindInteger, kSingle, kValueBadIntegerOperand, "()"},
      {"", kKindInteger, kSingle, kValueMalformed, ""},
      {"2.5", kKindInteger2, kSingle, kValueBadIntegerOperand, "2.5"},
      {"7*level", kKindInteger2, kSingle, kValueOk, "7*level"},
  });
}

// weight counts as a real operand even though variable_value_kind gives it the integer kind, but a
// distance variable does not. A single kKindAngle value uses these real-expression rules.
TEST(ValidateValue, RealExpressions) {
  run_validate_cases({
      {"2.5", kKindReal, kSingle, kValueOk, "2.5"},
      {"weight", kKindReal, kSingle, kValueOk, "weight"},
      {"(1.5 * angle) / 2", kKindReal, kSingle, kValueOk, "(1.5 * angle) / 2"},
      {"characters", kKindReal, kSingle, kValueBadRealOperand, "characters"},
      {"size", kKindReal, kSingle, kValueBadRealOperand, "size"},  // a distance variable
      {"1.5 2", kKindReal, kSingle, kValueNoOperator, "1.5 2"},
      {"45 + angle", kKindAngle, kSingle, kValueOk, "45 + angle"},
      {"x", kKindAngle, kSingle, kValueBadRealOperand, "x"},
  });
}

// In a list, each item must be a literal, a range lo-hi with lo not above hi, or a named constant.
// Anything else gets kValueNotNamed: "10-5" fails the range order and is no constant. A trailing
// comma makes an empty last item, which fails. For kKindAngle, 0 and 360 are both accepted, and
// 400 gives kValueOutOfRange, whether it stands alone or as a range bound.
TEST(ValidateValue, NumericListsTrimItemsAndTryLiteralRangeConstant) {
  run_validate_cases({
      {" 1 , 2,3", kKindInteger, kList, kValueOk, "1,2,3"},
      {"1,2,", kKindInteger, kList, kValueNotNamed, "1,2,"},
      {"1,2 ", kKindInteger, kList, kValueNotNamed, "1,2 "},  // the last item keeps its blank
      {"", kKindInteger, kList, kValueOk, ""},
      {"5-10, cell", kKindInteger, kList, kValueOk, "5-10,cell"},
      {"10-5", kKindInteger, kList, kValueNotNamed, "10-5"},
      {"color", kKindInteger, kList, kValueNotNamed, "color"},  // a variable is no constant
      {"1.5", kKindInteger, kList, kValueNotNamed, "1.5"},
      {"99999999999999999999-99999999999999999998", kKindInteger, kList, kValueNotNamed,
       "99999999999999999999-99999999999999999998"},
      {"1.5-2.5, .5", kKindReal, kList, kValueOk, "1.5-2.5,.5"},
      {"2.5-1.5", kKindReal, kList, kValueNotNamed, "2.5-1.5"},
      {"7, cell", kKindInteger2, kList, kValueOk, "7,cell"},
      {"5-10", kKindInteger2, kList, kValueNotNamed, "5-10"},  // no ranges in this kind
      {"10,350", kKindAngle, kList, kValueOk, "10,350"},
      {"360,0", kKindAngle, kList, kValueOk, "360,0"},
      {"400", kKindAngle, kList, kValueOutOfRange, "400"},
      {"10-20", kKindAngle, kList, kValueOk, "10-20"},
      {"20-10", kKindAngle, kList, kValueNotNamed, "20-10"},
      {"10-400", kKindAngle, kList, kValueOutOfRange, "10-400"},
      // The first failing item decides; the items after it are still normalised.
      {"1, x , 400", kKindAngle, kList, kValueNotNamed, "1,x,400"},
  });
}

// A string expression is built from quoted strings and string variables such as date joined by
// '+'. A quote of the other kind inside a string is ordinary text. Text that is empty or only
// blanks gives kValueEmptyString and comes back empty. In a list, each item must be quoted, and
// commas inside quotes do not cut. In "'a', b, c" the first failure, b, sets kValueMalformed.
TEST(ValidateValue, StringExpressionsAndLists) {
  run_validate_cases({
      {"'abc' + date", kKindString, kSingle, kValueOk, "'abc' + date"},
      {"date+'x'", kKindString, kSingle, kValueOk, "date+'x'"},
      {"\"it's\"", kKindString, kSingle, kValueOk, "\"it's\""},
      {"'abc' 'def'", kKindString, kSingle, kValueUnjoinedTerms, "'abc' 'def'"},
      {"'abc", kKindString, kSingle, kValueUnclosedQuote, "'abc"},
      {"abc", kKindString, kSingle, kValueBadStringTerm, "abc"},
      {"weight", kKindString, kSingle, kValueBadStringTerm, "weight"},
      {"'abc' +", kKindString, kSingle, kValueOk, "'abc' +"},
      {"", kKindString, kSingle, kValueEmptyString, ""},
      {" \t ", kKindString, kSingle, kValueEmptyString, ""},
      {"", kKindString, kList, kValueOk, ""},
      {"'a', 'b,c', 'd'", kKindString, kList, kValueOk, "'a','b,c','d'"},
      {"'a', b, c", kKindString, kList, kValueMalformed, "'a',b,c"},
  });
}

// A variable such as color and a plain number are both rejected with kValueNotNamed. List items
// lose the blanks around the comma.
TEST(ValidateValue, NamedConstants) {
  run_validate_cases({
      {"cell", kKindNamedConstant, kSingle, kValueOk, "cell"},
      {"color", kKindNamedConstant, kSingle, kValueNotNamed, "color"},
      {"1", kKindNamedConstant, kSingle, kValueNotNamed, "1"},
      {"cell , text", kKindNamedConstant, kList, kValueOk, "cell,text"},
  });
}

// A colour is an index, a quoted name starting with a letter, a named constant, an ascending
// range, or an (r,g,b) triple. A triple component of 256 gives kValueOutOfRange, while a bare
// index of 300 gives kValueMalformed. Because a constant as lower bound counts as -1, "5-cell"
// fails (5 > -1) and "cell-5" passes. Names and triples are single-value forms only. The spaced
// triple has 33 characters, more than a name's 30, yet is not cut.
TEST(ValidateValue, Colors) {
  run_validate_cases({
      {"12", kKindColor, kSingle, kValueOk, "12"},
      {"(255,0,0)", kKindColor, kSingle, kValueOk, "(255,0,0)"},
      {" ( 0, 128 , 255)", kKindColor, kSingle, kValueOk, "( 0, 128 , 255)"},
      // The last part of a list keeps its trailing blank, so no blank may close a triple.
      {"(0,0,0 )", kKindColor, kSingle, kValueBadTripleComponent, "(0,0,0 )"},
      {"'red'", kKindColor, kSingle, kValueOk, "'red'"},
      {"'_red'", kKindColor, kSingle, kValueMalformed, "'_red'"},
      {"(255,0)", kKindColor, kSingle, kValueMalformed, "(255,0)"},
      {"(255,0,x)", kKindColor, kSingle, kValueBadTripleComponent, "(255,0,x)"},
      {"(256,0,0)", kKindColor, kSingle, kValueOutOfRange, "(256,0,0)"},
      {"300", kKindColor, kSingle, kValueMalformed, "300"},
      {"1-5", kKindColor, kSingle, kValueOk, "1-5"},
      {"5-1", kKindColor, kSingle, kValueMalformed, "5-1"},
      {"cell", kKindColor, kSingle, kValueOk, "cell"},
      {"cell-5", kKindColor, kSingle, kValueOk, "cell-5"},  // a constant bound counts as -1
      {"5-cell", kKindColor, kSingle, kValueMalformed, "5-cell"},
      {"'red'", kKindColor, kList, kValueWrongType, "'red'"},
      {"(255,0,0)", kKindColor, kList, kValueMalformed, "(255,0,0)"},
      {"1, 2-4,cell", kKindColor, kList, kValueOk, "1,2-4,cell"},
      // A triple long enough to be cut as a name is still read as a triple.
      {"(255,            0,            0)", kKindColor, kSingle, kValueOk,
       "(255,            0,            0)"},
  });
}

// Unlike colour names, style names may begin with '_'. In a definition the first element is not
// checked ("x" passes), later ones must be non-negative reals, and "()" passes. The three-element
// definition is malformed while those of two, four and eight elements get past that check. An
// unquoted word or an unclosed name is malformed unless it is longer than a name may be.
TEST(ValidateValue, LineStyles) {
  // This text is 39 characters, more than the 30 a name may hold, so it shows that a definition is
  // never cut as a name.
  const std::string long_definition = "(0, 1.0, 0.5, 2.0, 0.5, 1.0, 0.25, 0.5)";
  // Unquoted "dashed" is malformed, but this 40-character word is cut to 30 characters and wrapped
  // in quotes, ending as 32 characters.
  const std::string long_word = std::string(40, 'd');
  run_validate_cases({
      {"3", kKindLineStyle, kSingle, kValueOk, "3"},
      {"8", kKindLineStyle, kSingle, kValueOutOfRange, "8"},
      {"2+1", kKindLineStyle, kSingle, kValueOk, "2+1"},
      {"'dashed'", kKindLineStyle, kSingle, kValueOk, "'dashed'"},
      {"'_dashed'", kKindLineStyle, kSingle, kValueOk, "'_dashed'"},
      {"(x, 1.0, 0.5, 2)", kKindLineStyle, kSingle, kValueOk, "(x, 1.0, 0.5, 2)"},
      {"()", kKindLineStyle, kSingle, kValueOk, "()"},
      {"(1.0, -0.5)", kKindLineStyle, kSingle, kValueNegativeStyleElement, "(1.0, -0.5)"},
      {"(1.0, 0.5, 2)", kKindLineStyle, kSingle, kValueMalformed, "(1.0, 0.5, 2)"},
      {"(1, a)", kKindLineStyle, kSingle, kValueBadStyleElement, "(1, a)"},
      {"dashed", kKindLineStyle, kSingle, kValueMalformed, "dashed"},
      {"'dashed", kKindLineStyle, kSingle, kValueMalformed, "'dashed"},
      // A definition longer than a name's limit stays a definition.
      {long_definition.c_str(), kKindLineStyle, kSingle, kValueOk, long_definition.c_str()},
  });
  // An unquoted text longer than a name is cut and quoted as a name.
  std::string text = long_word;
  EXPECT_EQ(validate_value(text, kKindLineStyle, kSingle), kValueOk);
  EXPECT_EQ(text, "'" + std::string(30, 'd') + "'");
}

// A distance has up to three ':'-joined parts, and only an empty part between two filled ones
// becomes 0: "1::3" gives "1:0:3", while "1::" and ":2" stay as they are. When that rewrite
// happens, the surrounding parentheses and inner blanks go too, so "(1.5 : : 3)" becomes
// "1.5:0:3"; "(1:2:3)" needs no rewrite and keeps them. All parts empty, or four parts, is
// malformed. A list item may be a range of two distances, each rewritten on its own; "1-2-3" is
// malformed.
TEST(ValidateValue, Distances) {
  run_validate_cases({
      {"1:2:3", kKindDistance, kSingle, kValueOk, "1:2:3"},
      {"(1:2:3)", kKindDistance, kSingle, kValueOk, "(1:2:3)"},
      {"1.5", kKindDistance, kSingle, kValueOk, "1.5"},
      {":2", kKindDistance, kSingle, kValueOk, ":2"},
      {"1::", kKindDistance, kSingle, kValueOk, "1::"},
      {"1::3", kKindDistance, kSingle, kValueOk, "1:0:3"},
      {"(1.5 : : 3)", kKindDistance, kSingle, kValueOk, "1.5:0:3"},
      {"::", kKindDistance, kSingle, kValueMalformed, "::"},
      {"", kKindDistance, kSingle, kValueMalformed, ""},
      {"1:2:3:4", kKindDistance, kSingle, kValueMalformed, "1:2:3:4"},
      {"x", kKindDistance, kSingle, kValueMalformed, "x"},
      {"1:0:0-2:0:0", kKindDistance, kList, kValueOk, "1:0:0-2:0:0"},
      {"1::3, 2", kKindDistance, kList, kValueOk, "1:0:3,2"},
      {"1::3-2::4", kKindDistance, kList, kValueOk, "1:0:3-2:0:4"},
      {"1:2:3 - 4", kKindDistance, kList, kValueOk, "1:2:3 - 4"},
      {"1::3-2", kKindDistance, kList, kValueOk, "1:0:3-2"},
      {"x-2", kKindDistance, kList, kValueMalformed, "x-2"},
      {"1-2-3", kKindDistance, kList, kValueMalformed, "1-2-3"},
  });
}

// Either quote character may enclose the name. The first character must be a letter, and non-ASCII
// letters count. A leading digit or '_', an inner blank or quote, or an empty name gives
// kValueMalformed. A name with no closing quote gets kValueUnclosedQuote instead.
TEST(ValidateValue, IdentifierNames) {
  run_validate_cases({
      {"'abc_1'", kKindIdentifierName, kSingle, kValueOk, "'abc_1'"},
      {"\"Abc\"", kKindIdentifierName, kSingle, kValueOk, "\"Abc\""},
      {"'\xe9t\xe9'", kKindIdentifierName, kSingle, kValueOk, "'\xe9t\xe9'"},  // non-ASCII
      {"'1abc'", kKindIdentifierName, kSingle, kValueMalformed, "'1abc'"},
      {"'_abc'", kKindIdentifierName, kSingle, kValueMalformed, "'_abc'"},
      {"'ab'c'", kKindIdentifierName, kSingle, kValueMalformed, "'ab'c'"},
      {"'a b'", kKindIdentifierName, kSingle, kValueMalformed, "'a b'"},
      {"''", kKindIdentifierName, kSingle, kValueMalformed, "''"},
      {"abc", kKindIdentifierName, kSingle, kValueMalformed, "abc"},
      {"'abc", kKindIdentifierName, kSingle, kValueUnclosedQuote, "'abc"},
  });
}

TEST(ValidateValue, QuotedNamesAreCutToTheirLimit) {
  // quoted_name(n) gives n + 2 characters. The 40 inside the quotes is above the 30 and 22 limits
  // tested here, 21 is below 22, 22 is at it, and 23 is one over.
  const std::string name40 = quoted_name(40);
  const std::string name30 = quoted_name(30);
  const std::string name21 = quoted_name(21);
  const std::string name22 = quoted_name(22);
  const std::string name23 = quoted_name(23);
  // A name over its limit is cut to the limit between the quotes, and the quote character used is
  // kept. 'CELL12345' has 9 characters and becomes 'CELL12'. 'NO_CELL' passes in any letter case
  // even though it is 7 long. An unquoted cell name is malformed when short, but a 10-character
  // one is cut to 6 and quoted. In "'a'bcdefgh'" the cut keeps "a'bcde", and only afterwards is
  // the third quote found.
  run_validate_cases({
      {"'font1'", kKindShortNameAlnum, kSingle, kValueOk, "'font1'"},
      {"'_x'", kKindShortNameAlnum, kSingle, kValueMalformed, "'_x'"},
      {"'_x'", kKindShortName, kSingle, kValueOk, "'_x'"},
      {name40.c_str(), kKindShortNameAlnum, kSingle, kValueOk, name30.c_str()},
      {name40.c_str(), kKindShortName, kSingle, kValueOk, name30.c_str()},
      {"'ab'cd'", kKindShortNameAlnum, kSingle, kValueQuoteThrice, "'ab'cd'"},
      {"'abc", kKindShortName, kSingle, kValueUnclosedQuote, "'abc"},
      {"font", kKindShortName, kSingle, kValueMalformed, "font"},
      {"'NO_CELL'", kKindCellName, kSingle, kValueOk, "'NO_CELL'"},
      {"'no_cell'", kKindCellName, kSingle, kValueOk, "'no_cell'"},
      {"'CELL12345'", kKindCellName, kSingle, kValueOk, "'CELL12'"},
      {"\"CELL12345\"", kKindCellName, kSingle, kValueOk, "\"CELL12\""},
      {"ABC", kKindCellName, kSingle, kValueMalformed, "ABC"},
      {"ABCDEFGHIJ", kKindCellName, kSingle, kValueOk, "'ABCDEF'"},
      {"'A', 'NO_CELL', 'CELL12345'", kKindCellName, kList, kValueOk, "'A','NO_CELL','CELL12'"},
      // The cut is made even when the name then fails.
      {"'a'bcdefgh'", kKindCellName, kSingle, kValueQuoteThrice, "'a'bcde'"},
      {name21.c_str(), kKindLongName, kSingle, kValueOk, name21.c_str()},
      {name22.c_str(), kKindLongName, kSingle, kValueOk, name22.c_str()},
      {name23.c_str(), kKindLongName, kSingle, kValueOk, name22.c_str()},
  });
}

// An end cap is any prefix of butt, circle or extend in any letter case, and empty text passes. A
// word longer than the keyword fails, as does a joint-only word such as bevel. Joints accept butt,
// bevel, circle, extend or miter, so "m" passes there.
TEST(ValidateValue, KeywordValuesMayBeAbbreviated) {
  run_validate_cases({
      {"b", kKindEndCap, kSingle, kValueOk, "b"},
      {"Circ", kKindEndCap, kSingle, kValueOk, "Circ"},
      {"EXTEND", kKindEndCap, kSingle, kValueOk, "EXTEND"},
      {"", kKindEndCap, kSingle, kValueOk, ""},
      {"bevel", kKindEndCap, kSingle, kValueMalformed, "bevel"},
      {"butts", kKindEndCap, kSingle, kValueMalformed, "butts"},
      {"bevel", kKindJoint, kSingle, kValueOk, "bevel"},
      {"m", kKindJoint, kSingle, kValueOk, "m"},
      {"x", kKindJoint, kSingle, kValueMalformed, "x"},
  });
}

// Kinds 0 and 17 lie outside 1..16. Each item still fails, and normalisation still runs: " 1 "
// comes back as "1".
TEST(ValidateValue, UnknownKindFailsEveryItem) {
  run_validate_cases({
      {"1", 0, kSingle, kValueUnknownKind, "1"},
      {" 1 ", 17, kSingle, kValueUnknownKind, "1"},
      {"1 , 2", 17, kList, kValueUnknownKind, "1,2"},
      {"", 17, kList, kValueOk, ""},  // no items, nothing to fail
  });
}

// Leading blanks are skipped, but a trailing blank spoils a number. A real literal passes with
// only a sign or point, or with blanks alone; empty text and an exponent fail. An angle must lie
// in 0..360 inclusive. A string passes when empty or with junk after a closed quote, while kinds
// 10 to 12 need a quoted name. Kinds 4, 5, 13 and 15 have no literal form.
TEST(CheckLiteral, AcceptsPlainLiteralsOnly) {
  struct Case {
    const char* text;
    int kind;
    int result;
  };
  const Case cases[] = {
      {"  12", kKindInteger, kValueOk},
      {"-12", kKindInteger2, kValueOk},
      {"+", kKindInteger, kValueMalformed},
      {"1 ", kKindInteger, kValueMalformed},
      {"1+2", kKindInteger, kValueMalformed},
      {"cell", kKindInteger, kValueMalformed},
      {"1.5", kKindInteger, kValueMalformed},
      {".", kKindReal, kValueOk},
      {"-", kKindReal, kValueOk},
      {"   ", kKindReal, kValueOk},
      {"", kKindReal, kValueMalformed},
      {"1e5", kKindReal, kValueMalformed},
      {"1.5 ", kKindReal, kValueMalformed},
      {"360", kKindAngle, kValueOk},
      {"360.5", kKindAngle, kValueOutOfRange},
      {"-1", kKindAngle, kValueOutOfRange},
      {"", kKindString, kValueOk},
      {"  'a' junk", kKindString, kValueOk},
      {"'a", kKindShortNameAlnum, kValueMalformed},
      {"a", kKindCellName, kValueMalformed},
      {"\"a\"", kKindLongName, kValueOk},
      {"1:2", kKindDistance, kValueOk},
      {"x", kKindDistance, kValueMalformed},
      {"cell", kKindNamedConstant, kValueNoLiteralForm},
      {"1", kKindColor, kValueNoLiteralForm},
      {"butt", kKindEndCap, kValueNoLiteralForm},
      {"'a'", kKindShortName, kValueNoLiteralForm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " [" << c.text << "]");
    std::string text = c.text;
    EXPECT_EQ(check_literal(text, c.kind), c.result);
  }
}

// check_literal writes the distance rewrite back into its argument, just as validate_value does.
TEST(CheckLiteral, DistanceGetsItsMiddlePart) {
  std::string text = "1::3";
  EXPECT_EQ(check_literal(text, kKindDistance), kValueOk);
  EXPECT_EQ(text, "1:0:3");
}

// Names match in any letter case and by abbreviation ("col" for color), but "co" is rejected. A
// variable with no readable type, such as priority, gives kValueOk with kind -1.
TEST(VariableValueKind, FollowsTheReadType) {
  struct Case {
    const char* name;
    int result;
    int kind;
  };
  const Case cases[] = {
      {"weight", kValueOk, kKindInteger},
      {"col", kValueOk, kKindInteger},     // abbreviation of color
      {"ANGLE", kValueOk, kKindReal},
      {"size", kValueOk, kKindDistance},
      {"date", kValueOk, kKindString},
      {"priority", kValueOk, -1},          // assignable only
      {"cell", kValueNotNamed, -1},        // a constant
      {"if", kValueNotNamed, -1},          // a keyword
      {"co", kValueNotNamed, -1},          // too short for color
      {"", kValueNotNamed, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at 99 shows that kind is always written, including -1 on failure.
    int kind = 99;
    EXPECT_EQ(variable_value_kind(c.name, kind), c.result);
    EXPECT_EQ(kind, c.kind);
  }
}

// Abbreviations are checked against keywords and variables before constants. A prefix that matches
// one of those is rejected with kValueNotNamed even when a constant also starts with it; "m"
// matches no variable and so reaches meters.
TEST(NamedConstants, KeywordsAndVariablesComeFirst) {
  const std::pair<const char*, int> cases[] = {
      {"cell", kValueOk},
      {"TE", kValueOk},            // text
      {"m", kValueOk},             // meters
      {"mi", kValueNotNamed},      // the variable midline_joint
      {"color", kValueNotNamed},
      {"ne", kValueNotNamed},      // a keyword
      {"t", kValueNotNamed},       // true cannot be abbreviated
      {"12", kValueNotNamed},
  };
  for (const auto& [name, result] : cases) {
    std::string text = name;
    // A literal 0 is passed as is_list, so each name is checked as a single value.
    EXPECT_EQ(validate_value(text, kKindNamedConstant, 0), result) << name;
  }
}

// Without quotes, a trailing separator makes an empty last item ("a,b," gives 3 items). Once the
// text holds a quote, it does not ("'a'," gives 1), and every item, the last included, loses its
// trailing blanks. Empty text or only blanks gives no items at all.
TEST(SplitList, CutsAtSeparatorsOutsideQuotes) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a,b", ',', {"a", "b"}},
      {"  a , b", ',', {"a", "b"}},
      {"a,b,", ',', {"a", "b", ""}},
      {"a,,b", ',', {"a", "", "b"}},
      {"a,b ", ',', {"a", "b "}},
      {"", ',', {}},
      {"   ", ',', {}},
      {"1::", ':', {"1", "", ""}},
      {"1:0:0-2:0:0", '-', {"1:0:0", "2:0:0"}},
      {"'a', 'b,c', 'd'", ',', {"'a'", "'b,c'", "'d'"}},
      {"'a', b ,c ", ',', {"'a'", "b", "c"}},
      {"'a',", ',', {"'a'"}},
      // Quoted sections joined by other text stay one item; touching ones do not.
      {"'ab'cd'e,f', x", ',', {"'ab'cd'e,f'", "x"}},
      {"'ab''cd',x", ',', {"'ab'", "'cd'", "x"}},
      // An unclosed quote ends its item right after itself.
      {"'abc, d", ',', {"'", "abc", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> items;
    // Every case here expects kValueOk. kValueNoMemory, the only other result, is not reached by
    // these inputs.
    EXPECT_EQ(split_list(c.text, c.separator, items), kValueOk);
    EXPECT_EQ(items, c.items);
  }
}

}  // namespace
