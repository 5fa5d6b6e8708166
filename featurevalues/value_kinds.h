#ifndef TABVET_FEATUREVALUES_VALUE_KINDS_H_
#define TABVET_FEATUREVALUES_VALUE_KINDS_H_

#include <string>
#include <string_view>
#include <vector>

// The syntax of feature-table values. Every value a feature table gives for a
// criterion, an assignment, a value map or a character substitution is text;
// before the reader stores it, it asks here whether the text is a well-formed
// value of the kind the property expects, and gets the text back normalised
// (list items without the blanks around them, over-long quoted names cut to
// their limit, a working-unit distance with an empty middle part given a 0).
// The translator copies the normalised text into the generated pen table
// unchanged, so what is accepted here is what the pen-table compiler sees.
//
// Nothing here keeps state between calls or prints anything; the checks read
// the fixed variable and constant tables of the pen-table language only.

// Value kinds: the syntax class the caller expects for a property. Any other
// number is an unknown kind (kValueUnknownKind).
constexpr int kKindInteger = 1;         // integer expression; list: integer, range, constant
constexpr int kKindReal = 2;            // real expression; list: real, range, constant
constexpr int kKindString = 3;          // string expression; list: quoted strings
constexpr int kKindNamedConstant = 4;   // a named constant of the language
constexpr int kKindColor = 5;           // colour index, range, name or (r,g,b) triple
constexpr int kKindLineStyle = 6;       // style number, expression, name or definition
constexpr int kKindDistance = 7;        // working units, up to three parts joined by ':'
constexpr int kKindInteger2 = 8;        // integer expression; list: integer or constant
constexpr int kKindIdentifierName = 9;  // quoted identifier: letter, then letters, digits, '_'
constexpr int kKindShortNameAlnum = 10; // quoted name of at most 30, letter or digit first
constexpr int kKindCellName = 11;       // quoted name of at most 6, or 'NO_CELL'
constexpr int kKindLongName = 12;       // quoted name of at most 22
constexpr int kKindEndCap = 13;         // butt, circle, extend (abbreviations allowed)
constexpr int kKindJoint = 14;          // butt, bevel, circle, extend, miter
constexpr int kKindShortName = 15;      // quoted name of at most 30
constexpr int kKindAngle = 16;          // real expression; list: 0..360, range, constant
constexpr int kKindFirst = kKindInteger;
constexpr int kKindLast = kKindAngle;

// Result codes. 0 is valid; the reader turns the others into its messages.
constexpr int kValueOk = 0;
constexpr int kValueQuoteThrice = 1;          // a quoted name holds its quote a third time
constexpr int kValueNoLiteralForm = 2;        // check_literal: the kind has no literal form
constexpr int kValueNoMemory = 12;            // out of memory
constexpr int kValueBadStringTerm = 36;       // string term neither quoted nor a string variable
constexpr int kValueMalformed = 43;           // malformed value
constexpr int kValueUnclosedQuote = 44;       // a quoted name or string has no closing quote
constexpr int kValueNoOperator = 59;          // operand followed by a non-operator, outside ( )
constexpr int kValueUnbalanced = 60;          // parentheses do not balance
constexpr int kValueNoOperatorInParens = 61;  // as kValueNoOperator, inside ( )
constexpr int kValueBadRealOperand = 62;      // no valid operand where one must stand (real)
constexpr int kValueBadIntegerOperand = 63;   // as kValueBadRealOperand, integer expression
constexpr int kValueBadStyleElement = 64;     // a line-style element after the first is no real
constexpr int kValueBadTripleComponent = 65;  // a colour triple component is no integer
constexpr int kValueEmptyString = 66;         // an empty string expression
constexpr int kValueOutOfRange = 67;          // a number outside its range
constexpr int kValueNegativeStyleElement = 68;// a line-style element is negative
constexpr int kValueUnknownKind = 73;         // unknown value kind
constexpr int kValueWrongType = 74;           // wrong type, or a colour name or triple in a list
constexpr int kValueNotNamed = 75;            // not a named constant / predefined variable
constexpr int kValueUnjoinedTerms = 76;       // two string terms not joined by '+'

/// Checks text as a value of kind, as one value (is_list 0) or as a list of
/// items separated by ',' (is_list 1), and replaces text by its normalised
/// form: the items, checked or not, joined by ',' with nothing around the
/// commas. Returns 0 when every item is valid, else the code of the first item
/// that fails (kValueUnknownKind for a kind outside 1..16). On running out of
/// memory returns kValueNoMemory; text is then unchanged when no item had been
/// made yet. Only the distance kind makes the text longer (one '0' per item).
int validate_value(std::string& text, int kind, int is_list);

/// Returns 0 when text is a plain literal of kind (no expression, name or
/// range): an integer for kinds 1 and 8, a real for 2 and 16 (16 also within
/// 0..360, else kValueOutOfRange), a quoted string in the loose sense for 3,
/// 10, 11 and 12, a distance for 7 (text then gets the distance rewrite).
/// Leading blanks and tabs are ignored; trailing ones make a number invalid.
/// Otherwise kValueMalformed; kValueNoLiteralForm for any other kind.
int check_literal(std::string& text, int kind);

/// Looks name up as a predefined variable of the pen-table language. Returns 0
/// and sets kind from the variable's read type (int 1, real 2, wu 7, string 3;
/// -1 for none or series); returns kValueNotNamed with kind -1 when name is no
/// predefined variable (a keyword is none).
int variable_value_kind(std::string_view name, int& kind);

/// Cuts text into items at separator and appends them to items, in the order
/// found; an item may be empty. Text without quotes is cut at every separator,
/// each item trimmed at the back (the last only at the front); text with a
/// quote keeps quoted sections, separators and all, inside their item. Returns
/// 0, or kValueNoMemory (items then holds what was cut so far). The item count
/// is items.size().
int split_list(std::string_view text, char separator, std::vector<std::string>& items);

#endif  // TABVET_FEATUREVALUES_VALUE_KINDS_H_
