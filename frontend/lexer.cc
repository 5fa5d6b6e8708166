#include "frontend/lexer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/diagnostics.h"
#include "frontend/hash.h"
#include "frontend/language_tables.h"
#include "frontend/syntax_tree.h"

namespace {

constexpr char kNewline = '\n';
constexpr char kCarriageReturn = '\r';
constexpr int kEndChar = 0;          // what reading gives at the end of the buffer, or at NUL padding
constexpr int kNulRun = 256;         // what reading gives at a run of NULs with text after it
constexpr std::int32_t kNoGroup = -1;
constexpr std::int32_t kNoLine = -1;
constexpr std::int32_t kUnknownWordValue = -1;
constexpr int kDecimalBase = 10;

// Where the scan stands between characters of one token.
enum class ScanState {
  kInitial,       // between tokens
  kComment,       // after "!", "#" or ";" up to the end of the line
  kDoubleString,  // inside "..."
  kSingleString,  // inside '...'
  kWord,          // letters, digits and "_" after a word's first character
  kInteger,       // digits only so far
  kFraction,      // digits after the decimal point
  kDot,           // a "." that may begin a real or an operator word
  kOperatorWord,  // ".eq.", "&&", "||" and the like, up to the closing character
  kEquals,        // after "="
  kGreater,       // after ">"
  kLess,          // after "<"
};

// Room for a keyword name and its NUL: no keyword is longer than 31 bytes, so
// a longer word never names one.
constexpr std::size_t kKeywordNameRoom = 32;

// One keyword. Every minimum equals the name's length, so keywords are
// written in full; the table is searched before the variables and constants.
struct Keyword {
  const char* name;         // lower case
  std::int32_t min_abbrev;  // fewest characters that name it
  int token;                // token returned for it
};

// ORDER KEYWORDS: searched in this order, first match wins.
constexpr Keyword kKeywords[] = {
    {"if", 2, kTokenIf},                // 0
    {"then", 4, kTokenThen},            // 1
    {"else", 4, kTokenElse},            // 2
    {"endif", 5, kTokenEndif},          // 3
    {"switch", 6, kTokenSwitch},        // 4
    {"case", 4, kTokenCase},            // 5
    {"default", 7, kTokenDefault},      // 6
    {"endswitch", 9, kTokenEndswitch},  // 7
    {"stop", 4, kTokenStop},            // 8
    {".in.", 4, kTokenIn},              // 9
    {"in", 2, kTokenIn},                // 10
    {".ni.", 4, kTokenNi},              // 11
    {"ni", 2, kTokenNi},                // 12
    {".or.", 4, kTokenOr},              // 13
    {"or", 2, kTokenOr},                // 14
    {"||", 2, kTokenOr},                // 15
    {".and.", 5, kTokenAnd},            // 16
    {"and", 3, kTokenAnd},              // 17
    {"&&", 2, kTokenAnd},               // 18
    {".not.", 5, kTokenNot},            // 19
    {"not", 3, kTokenNot},              // 20
    {".le.", 4, kTokenLe},              // 21
    {"le", 2, kTokenLe},                // 22
    {".ge.", 4, kTokenGe},              // 23
    {"ge", 2, kTokenGe},                // 24
    {".lt.", 4, kTokenLt},              // 25
    {"lt", 2, kTokenLt},                // 26
    {".gt.", 4, kTokenGt},              // 27
    {"gt", 2, kTokenGt},                // 28
    {".eq.", 4, kTokenEq},              // 29
    {"eq", 2, kTokenEq},                // 30
    {".ne.", 4, kTokenNe},              // 31
    {"ne", 2, kTokenNe},                // 32
};

// What a word was found to be. A table names the same few dozen words over
// and over, so the lexer remembers recent words rather than search the
// keyword, variable and constant tables for each.
enum class WordKind : std::int8_t { kNone, kKeyword, kVariable, kConstant };

constexpr std::int32_t kCachedWordMax = 26;   // longer words are always looked up
constexpr std::uint32_t kWordCacheSlots = 256;  // a power of two

struct CachedWord {
  char word[kCachedWordMax];  // the word in lower case, not NUL-terminated
  std::int8_t length;         // characters in word
  WordKind kind;              // kNone for an empty slot
  std::int32_t value;         // the keyword's token, or the variable or constant index
};

// The whole lexer state of one compile.
struct LexerState {
  const char* input;                        // source bytes, ending with the added newline
  std::size_t input_size;                   // bytes in input
  std::size_t position;                     // next byte to read
  std::size_t last_read;                    // position before the last character read and the
                                            // carriage returns skipped before it, for put-back
  std::int32_t line;                        // line the current token starts on, for every message
  std::int32_t token_lines;                 // newlines inside the current token (a string, a
                                            // runaway operator word): counted when the next begins
  std::size_t token_start;                  // offset of the current token's first byte (a quote
                                            // for a string); the end of the input for kTokenEnd.
                                            // It ends at position: a token is returned as soon as
                                            // its last byte is read, or after a put-back
  char text[kMaxTokenLength + 1];           // current token's characters, NUL-terminated
  char lowered[kMaxTokenLength + 1];        // the current word in lower case, for lookup
  std::int32_t length;                      // characters in text
  std::int32_t value;                       // variable, constant or string index of the last token
  std::int32_t last_integer;                // value of the last INTEGER
  double last_real;                         // value of the last REAL
  ScanState state;                          // where the scan stands
  std::int32_t pending_endifs;              // ENDIFs still owed for a closed else-if chain
  std::int32_t last_else_line;              // line of the latest `else`, kNoLine before any
  std::int32_t if_depth;                    // innermost open if group, kNoGroup for none
  std::int32_t chained_ifs[kMaxIfGroups];   // per open group: ifs that joined it as `else if`
  std::int32_t target_string_pool;          // pool for strings of the value being assigned
  std::int32_t target_series_pool;          // pool for series of the value being assigned
  unsigned char lower[kByteValues];         // tolower of each byte in the locale of this compile
  bool word_char[kByteValues];              // bytes that continue a word: isalnum or "_"
  CachedWord word_cache[kWordCacheSlots];   // recent words by a hash of their text
  std::size_t bang_comment;                 // one past the "!" of the latest comment it begun, 0
                                            // before any
  std::int32_t bang_comment_line;           // the line of that "!"
};

LexerState lexer;

void reset_scan() {
  lexer.position = 0;
  lexer.last_read = 0;
  lexer.line = 1;
  lexer.token_lines = 0;
  lexer.token_start = 0;
  lexer.text[0] = '\0';
  lexer.lowered[0] = '\0';
  lexer.length = 0;
  lexer.value = 0;
  lexer.last_integer = 0;
  lexer.last_real = 0.0;
  lexer.state = ScanState::kInitial;
  lexer.pending_endifs = 0;
  lexer.last_else_line = kNoLine;
  lexer.if_depth = kNoGroup;
  for (std::int32_t& count : lexer.chained_ifs) count = 0;
  lexer.target_string_pool = 0;
  lexer.target_series_pool = 0;
  lexer.bang_comment = 0;
  lexer.bang_comment_line = 0;
  for (CachedWord& slot : lexer.word_cache) slot.kind = WordKind::kNone;
  // The character classes come from the locale, which stays put during a
  // compile: ask it once per byte here rather than once per character read.
  for (int c = 0; c < kByteValues; ++c) {
    lexer.lower[c] = static_cast<unsigned char>(std::tolower(c));
    lexer.word_char[c] = std::isalnum(c) != 0 || c == '_';
  }
}

// True when nothing but NUL bytes, blanks and line ends follow from at to
// the end of the input: a file padded to a block size ends there.
bool only_padding_from(std::size_t at) {
  for (; at < lexer.input_size; ++at) {
    const char c = lexer.input[at];
    if (c != kEndChar && c != ' ' && c != '\t' && c != kNewline && c != kCarriageReturn)
      return false;
  }
  return true;
}

// A run of NUL bytes inside the text (a file damaged in a crash) is one
// unknown word: it ends the token it interrupts, is reported at the line where
// it starts, and the scan goes on behind it. A NUL cannot travel in a message
// argument, so the word is shown as "\0".
void skip_nul_run() {
  const std::size_t start = lexer.position;
  while (lexer.position < lexer.input_size && lexer.input[lexer.position] == kEndChar) {
    ++lexer.position;
  }
  set_error_range(start, lexer.position);
  report_error(kMsgUnknownWord, lexer.line + lexer.token_lines, "\\0");
}

// Next character, carriage returns skipped wherever they stand. The end of
// the buffer, and NUL padding up to it, read as kEndChar, and the position
// stays so that every later read ends there too. A run of NULs with text
// after it reads as kNulRun, without moving: the scan ends the token it
// interrupts and then skips it (skip_nul_run). A put-back goes back before
// the carriage returns skipped, so that the position after it is where the
// token before ends.
int read_char() {
  lexer.last_read = lexer.position;
  while (lexer.position < lexer.input_size && lexer.input[lexer.position] == kCarriageReturn) {
    ++lexer.position;
  }
  if (lexer.position >= lexer.input_size) return kEndChar;
  const unsigned char c = static_cast<unsigned char>(lexer.input[lexer.position]);
  if (c != kEndChar) {
    ++lexer.position;
    return c;
  }
  return only_padding_from(lexer.position) ? kEndChar : kNulRun;
}

// Puts the last character read back, so the next read gives it again.
void put_back() { lexer.position = lexer.last_read; }

// Reports message at the current token as far as it has been read: the
// range of the source it names is the token's.
void report_at_token(std::uint32_t message, const char* text = nullptr) {
  set_error_range(lexer.token_start, lexer.position);
  report_error(message, lexer.line, text);
}

// Appends c to the token text; a token that would pass the limit ends the
// compile before the text can overflow.
void append(int c) {
  if (lexer.length >= kMaxTokenLength) report_at_token(kMsgTokenTooLong);
  lexer.text[lexer.length++] = static_cast<char>(c);
  lexer.text[lexer.length] = '\0';
}

// Appends the n bytes at run to the token text at once, with one limit check;
// the scan hands whole runs of word, digit and string characters here.
void append_run(const char* run, std::size_t n) {
  if (n > static_cast<std::size_t>(kMaxTokenLength - lexer.length)) report_at_token(kMsgTokenTooLong);
  std::memcpy(lexer.text + lexer.length, run, n);
  lexer.length += static_cast<std::int32_t>(n);
  lexer.text[lexer.length] = '\0';
}

void clear_text() {
  lexer.length = 0;
  lexer.text[0] = '\0';
}

bool is_word_char(int c) { return lexer.word_char[c]; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_operator_word_char(int c) { return c == '&' || c == '.' || c == '|'; }
bool is_single_char_token(int c) {
  switch (c) {
    case '(': case ')': case '*': case '+': case ',': case '-': case '/':
    case ':': case '?': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Takes the digits that follow straight from the buffer; anything else,
// a carriage return among it, is left to read_char and the scan.
void take_digits() {
  const std::size_t start = lexer.position;
  while (lexer.position < lexer.input_size && is_digit(static_cast<unsigned char>(lexer.input[lexer.position])))
    ++lexer.position;
  append_run(lexer.input + start, lexer.position - start);
}

int convert_integer() {
  // The text holds digits only, so the value is read here directly: strtoll
  // per number cost more than the rest of the scan. A value past the 32-bit
  // range is a range error and keeps the largest 32-bit value.
  std::int64_t value = 0;
  bool inexact = false;
  for (std::int32_t i = 0; i < lexer.length; ++i) {
    value = value * kDecimalBase + (lexer.text[i] - '0');
    if (value > INT32_MAX) {
      value = INT32_MAX;
      inexact = true;
    }
  }
  lexer.last_integer = static_cast<std::int32_t>(value);
  if (inexact) report_at_token(kMsgNumberConversion, lexer.text);
  return kTokenInteger;
}

int convert_real() {
  errno = 0;
  char* end = nullptr;
  lexer.last_real = std::strtod(lexer.text, &end);
  if (errno == ERANGE || *end != '\0') report_at_token(kMsgNumberConversion, lexer.text);
  return kTokenReal;
}

int intern_text() {
  lexer.value = intern_string(lexer.text, lexer.target_string_pool);
  return kTokenString;
}

// Counts an `if` toward the if groups: on the line of the latest `else` it
// joins the innermost open group, so that group's one endif closes it too.
void count_if() {
  if (lexer.line == lexer.last_else_line && lexer.if_depth != kNoGroup) {
    ++lexer.chained_ifs[lexer.if_depth];
    return;
  }
  if (lexer.if_depth + 1 >= kMaxIfGroups) {
    set_error_range(lexer.token_start, lexer.position);
    report_error(kMsgTooManyIfGroups);
  }
  ++lexer.if_depth;
  lexer.chained_ifs[lexer.if_depth] = 0;
}

// Closes the innermost group; its chained ifs each owe one more ENDIF.
void count_endif() {
  if (lexer.if_depth < 0 || lexer.if_depth >= kMaxIfGroups) return;
  lexer.pending_endifs = lexer.chained_ifs[lexer.if_depth];
  --lexer.if_depth;
}

constexpr std::size_t kKeywordCount = sizeof(kKeywords) / sizeof(kKeywords[0]);
constexpr FirstByteIndex<kKeywordCount> kKeywordIndex = make_first_byte_index(kKeywords);

// The token of the first keyword that word (already lower case, never empty)
// names; only the keywords of its first byte can match.
int find_lowered_keyword(std::string_view word) {
  const int first = static_cast<unsigned char>(word[0]);
  for (std::int32_t k = kKeywordIndex.start[first]; k < kKeywordIndex.start[first + 1]; ++k) {
    const Keyword& keyword = kKeywords[kKeywordIndex.order[k]];
    if (matches_abbreviation(word, keyword.name, keyword.min_abbrev)) return keyword.token;
  }
  return kTokenEnd;
}

// What the lowered word is: a keyword, a variable or a constant, searched in
// that order, or kNone for a word that names none of them.
WordKind find_word(std::string_view word, std::int32_t* value) {
  *value = find_lowered_keyword(word);
  if (*value != kTokenEnd) return WordKind::kKeyword;
  *value = find_variable(word);
  if (*value >= 0) return WordKind::kVariable;
  *value = find_constant(word);
  if (*value >= 0) return WordKind::kConstant;
  return WordKind::kNone;
}

// find_word through the cache of recent words; a word that names nothing is
// not kept, so its message comes out at each use.
WordKind find_word_cached(std::string_view word, std::int32_t* value) {
  if (word.size() > static_cast<std::size_t>(kCachedWordMax)) return find_word(word, value);
  std::uint32_t hash = hash_bytes(word);
  CachedWord& slot = lexer.word_cache[hash & (kWordCacheSlots - 1)];
  if (slot.kind != WordKind::kNone && static_cast<std::size_t>(slot.length) == word.size() &&
      std::memcmp(slot.word, word.data(), word.size()) == 0) {
    *value = slot.value;
    return slot.kind;
  }
  WordKind kind = find_word(word, value);
  if (kind != WordKind::kNone) {
    std::memcpy(slot.word, word.data(), word.size());
    slot.length = static_cast<std::int8_t>(word.size());
    slot.kind = kind;
    slot.value = *value;
  }
  return kind;
}

// The most edits a suggestion may be away from an unknown word of length
// characters: none for a word too short to guess at ("inf" is one edit from
// "if", but hardly meant it), one for a short word, two for a longer one.
int suggestion_reach(std::size_t length) {
  constexpr std::size_t kShortest = 4;
  constexpr std::size_t kLongerFrom = 6;
  if (length < kShortest) return 0;
  return length < kLongerFrom ? 1 : 2;
}

// The edit distance of a and b counting a swap of two neighbours as one
// edit; limit + 1 for any distance over limit. b is a table name, at most 31
// bytes.
int edit_distance(std::string_view a, std::string_view b, int limit) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (limit < 0 || gap > static_cast<std::size_t>(limit) || b.size() >= kKeywordNameRoom) return limit + 1;
  constexpr std::size_t kRow = kKeywordNameRoom + 1;
  int before[kRow] = {};  // distances of a's row two back
  int last[kRow] = {};    // of the row before
  int row[kRow] = {};     // of this row
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    int best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      int d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
      row[j] = d;
      best = std::min(best, d);
    }
    if (best > limit) return limit + 1;
    std::memcpy(before, last, sizeof last);
    std::memcpy(last, row, sizeof row);
  }
  return std::min(last[b.size()], limit + 1);
}

// Weighs name as a suggestion for word: it takes *best when it is closer
// than every name before it. Only names that start with a letter are
// offered, as an unknown word does.
void weigh_suggestion(std::string_view word, const char* name, int* distance, const char** best) {
  if (std::isalpha(static_cast<unsigned char>(name[0])) == 0) return;
  char lowered[kKeywordNameRoom];
  std::size_t length = 0;
  for (; name[length] != '\0' && length + 1 < kKeywordNameRoom; ++length) {
    lowered[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[length])));
  }
  const int d = edit_distance(word, std::string_view(lowered, length), *distance - 1);
  if (d < *distance) {
    *distance = d;
    *best = name;
  }
}

// The keyword, variable or constant closest to the unknown word (in lower
// case), within suggestion_reach of it; the first in that order (and in
// table order) among equally close ones; null when none is close or the
// word does not start with a letter (a number the lexer misread).
const char* closest_name(std::string_view word) {
  int distance = suggestion_reach(word.size()) + 1;
  const char* best = nullptr;
  if (distance == 1 || std::isalpha(static_cast<unsigned char>(word[0])) == 0) return nullptr;
  for (const Keyword& keyword : kKeywords) weigh_suggestion(word, keyword.name, &distance, &best);
  for (std::int32_t i = 0; i < kVariableCount; ++i) weigh_suggestion(word, var_name(i), &distance, &best);
  for (std::int32_t i = 0; i < kConstantCount; ++i) weigh_suggestion(word, const_name(i), &distance, &best);
  return best;
}

// Reports the current word as unknown; a compile in memory also suggests
// the name it may have meant.
void report_unknown_word() {
  if (node_ranges_recorded()) {
    const char* name = closest_name(std::string_view(lexer.lowered, static_cast<std::size_t>(lexer.length)));
    if (name != nullptr) set_error_detail(std::string("did you mean \"") + name + "\"?");
  }
  report_at_token(kMsgUnknownWord, lexer.lowered);
}

// Looks the finished word up: keywords, then variables, then constants.
int look_up_word() {
  for (std::int32_t i = 0; i < lexer.length; ++i) {
    lexer.lowered[i] = static_cast<char>(lexer.lower[static_cast<unsigned char>(lexer.text[i])]);
  }
  lexer.lowered[lexer.length] = '\0';
  const std::string_view word(lexer.lowered, static_cast<std::size_t>(lexer.length));

  std::int32_t value = 0;
  switch (find_word_cached(word, &value)) {
    case WordKind::kKeyword:
      if (value == kTokenElse) lexer.last_else_line = lexer.line;
      if (value == kTokenIf) count_if();
      if (value == kTokenEndif) count_endif();
      return value;
    case WordKind::kVariable:
      lexer.value = value;
      return kTokenVariable;
    case WordKind::kConstant:
      lexer.value = value;
      return kTokenConstant;
    case WordKind::kNone:
      break;
  }
  lexer.value = kUnknownWordValue;
  report_unknown_word();
  return kTokenConstant;
}

// One step of the scan from the initial state. Returns a token, or -1 when
// the scan goes on with the next character.
constexpr int kNoTokenYet = -1;

int step_initial(int c) {
  switch (c) {
    case ' ':
    case '\t':
      // Indentation comes in runs: skip the rest of the run here.
      while (lexer.position < lexer.input_size &&
             (lexer.input[lexer.position] == ' ' || lexer.input[lexer.position] == '\t')) {
        ++lexer.position;
      }
      return kNoTokenYet;
    case kNewline:
      ++lexer.line;
      return kNoTokenYet;
    case kNulRun:
      skip_nul_run();
      return kNoTokenYet;
    case '!':
      lexer.bang_comment = lexer.position;
      lexer.bang_comment_line = lexer.line;
      lexer.state = ScanState::kComment;
      return kNoTokenYet;
    case '#':
    case ';':
      lexer.state = ScanState::kComment;
      return kNoTokenYet;
    // Every other character begins a token, which starts where it was read
    // (the read moved past it).
    case '"':
      lexer.token_start = lexer.position - 1;
      lexer.state = ScanState::kDoubleString;
      return kNoTokenYet;
    case '\'':
      lexer.token_start = lexer.position - 1;
      lexer.state = ScanState::kSingleString;
      return kNoTokenYet;
    case '.':
      lexer.token_start = lexer.position - 1;
      append(c);
      lexer.state = ScanState::kDot;
      return kNoTokenYet;
    case '<':
      lexer.token_start = lexer.position - 1;
      append(c);
      lexer.state = ScanState::kLess;
      return kNoTokenYet;
    case '=':
      lexer.token_start = lexer.position - 1;
      append(c);
      lexer.state = ScanState::kEquals;
      return kNoTokenYet;
    case '>':
      lexer.token_start = lexer.position - 1;
      append(c);
      lexer.state = ScanState::kGreater;
      return kNoTokenYet;
    default:
      break;
  }
  lexer.token_start = lexer.position - 1;
  append(c);
  if (is_operator_word_char(c)) {
    lexer.state = ScanState::kOperatorWord;
  } else if (is_single_char_token(c)) {
    return c;
  } else if (is_digit(c)) {
    lexer.state = ScanState::kInteger;
  } else {
    // Letters, "_", control characters and bytes above "}" all begin a word.
    lexer.state = ScanState::kWord;
  }
  return kNoTokenYet;
}

// One step of the scan in any other state.
int step(int c) {
  switch (lexer.state) {
    case ScanState::kInitial:
      return step_initial(c);
    case ScanState::kComment:
      if (c == kNulRun) {
        skip_nul_run();
        return kNoTokenYet;
      }
      if (c == kNewline) {
        ++lexer.line;
        lexer.state = ScanState::kInitial;
        return kNoTokenYet;
      }
      // Skip the rest of the comment here rather than a call per byte. The
      // newline and a NUL are left for read_char, which ends the comment or
      // the input; carriage returns are skipped either way.
      while (lexer.position < lexer.input_size && lexer.input[lexer.position] != kNewline &&
             lexer.input[lexer.position] != kEndChar) {
        ++lexer.position;
      }
      return kNoTokenYet;
    case ScanState::kDoubleString:
    case ScanState::kSingleString: {
      const int quote = lexer.state == ScanState::kDoubleString ? '"' : '\'';
      if (c == quote) {
        lexer.state = ScanState::kInitial;
        return intern_text();
      }
      if (c == kNulRun) {  // reported, and left out of the string
        skip_nul_run();
        return kNoTokenYet;
      }
      // A newline in a string is part of it; the line it ends still counts,
      // so that messages about later tokens name their own lines.
      append(c);
      if (c == kNewline) ++lexer.token_lines;
      // Take the plain characters that follow straight from the buffer; the
      // quote, a carriage return and a NUL are left to read_char and this step.
      const std::size_t start = lexer.position;
      while (lexer.position < lexer.input_size) {
        const unsigned char next = static_cast<unsigned char>(lexer.input[lexer.position]);
        if (next == quote || next == kCarriageReturn || next == kEndChar) break;
        if (next == kNewline) ++lexer.token_lines;
        ++lexer.position;
      }
      append_run(lexer.input + start, lexer.position - start);
      return kNoTokenYet;
    }
    case ScanState::kWord:
      if (c != kNulRun && is_word_char(c)) {
        append(c);
        // Take the rest of the word's characters straight from the buffer; a
        // carriage return is no word character, so read_char still skips it.
        const std::size_t start = lexer.position;
        while (lexer.position < lexer.input_size &&
               is_word_char(static_cast<unsigned char>(lexer.input[lexer.position]))) {
          ++lexer.position;
        }
        append_run(lexer.input + start, lexer.position - start);
        return kNoTokenYet;
      }
      put_back();
      lexer.state = ScanState::kInitial;
      return look_up_word();
    case ScanState::kInteger:
      if (is_digit(c)) {
        append(c);
        take_digits();
        return kNoTokenYet;
      }
      if (c == '.') {
        append(c);
        lexer.state = ScanState::kFraction;
        return kNoTokenYet;
      }
      put_back();
      lexer.state = ScanState::kInitial;
      return convert_integer();
    case ScanState::kFraction:
      if (is_digit(c)) {
        append(c);
        take_digits();
        return kNoTokenYet;
      }
      put_back();
      lexer.state = ScanState::kInitial;
      return convert_real();
    case ScanState::kDot:
      if (c == kNulRun) {
        put_back();
        lexer.state = ScanState::kInitial;
        return look_up_word();
      }
      append(c);
      if (c == kNewline) ++lexer.token_lines;
      lexer.state = is_digit(c) ? ScanState::kFraction : ScanState::kOperatorWord;
      return kNoTokenYet;
    case ScanState::kOperatorWord:
      // A word whose closing dot is missing runs on to the next dot, over
      // line ends too; they count once the word is done.
      if (c == kNulRun) {
        put_back();
        lexer.state = ScanState::kInitial;
        return look_up_word();
      }
      append(c);
      if (c == kNewline) ++lexer.token_lines;
      if (!is_operator_word_char(c)) return kNoTokenYet;
      lexer.state = ScanState::kInitial;
      return look_up_word();
    case ScanState::kEquals:
      lexer.state = ScanState::kInitial;
      if (c == '=') {
        append(c);
        return kTokenEq;
      }
      put_back();
      return kTokenAssign;
    case ScanState::kGreater:
      lexer.state = ScanState::kInitial;
      if (c == '=') {
        append(c);
        return kTokenGe;
      }
      put_back();
      return kTokenGt;
    case ScanState::kLess:
      lexer.state = ScanState::kInitial;
      if (c == '=') {
        append(c);
        return kTokenLe;
      }
      if (c == '>') {
        append(c);
        return kTokenNe;
      }
      put_back();
      return kTokenLt;
  }
  return kNoTokenYet;
}

}  // namespace

int find_keyword(std::string_view word) {
  // Keywords are plain ASCII, so lower-casing byte by byte is enough here.
  char lowered[kKeywordNameRoom];
  if (word.empty() || word.size() >= sizeof lowered) return kTokenEnd;
  for (std::size_t i = 0; i < word.size(); ++i)
    lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  return find_lowered_keyword(std::string_view(lowered, word.size()));
}

void lexer_reset() { reset_scan(); }

void lexer_set_input(const char* data, std::size_t size) {
  lexer.input = data;
  lexer.input_size = data == nullptr ? 0 : size;
  lexer.position = 0;
  lexer.last_read = 0;
}

std::size_t lexer_position() { return lexer.last_read; }

int next_token() {
  clear_text();
  // The lines inside the token before count from here on: a message about
  // that token named the line it started on.
  lexer.line += lexer.token_lines;
  lexer.token_lines = 0;
  if (lexer.pending_endifs > 0) {
    --lexer.pending_endifs;
    return kTokenEndif;
  }
  for (;;) {
    const int c = read_char();
    if (c == kEndChar) {
      // A token begun but not finished, an unclosed string among them, is
      // dropped. The end is an empty token where the text ends: behind the
      // added newline, or where NUL padding begins.
      clear_text();
      lexer.state = ScanState::kInitial;
      lexer.token_start = lexer.position;
      return kTokenEnd;
    }
    const int token = step(c);
    if (token != kNoTokenYet) return token;
  }
}

std::int32_t get_line() { return lexer.line; }
std::size_t lexer_token_start() { return lexer.token_start; }
std::size_t lexer_token_end() { return lexer.position; }
bool lexer_last_bang_comment(std::size_t* offset, std::int32_t* line) {
  if (lexer.bang_comment == 0) return false;
  *offset = lexer.bang_comment - 1;
  *line = lexer.bang_comment_line;
  return true;
}

const char* get_token_text() { return lexer.text; }
std::int32_t get_token_value() { return lexer.value; }
std::int32_t get_last_integer() { return lexer.last_integer; }
double get_last_real() { return lexer.last_real; }

void set_target_pools(std::int32_t variable) {
  lexer.target_string_pool = var_string_pool(variable);
  lexer.target_series_pool = var_series_pool(variable);
}

void clear_target_pools() {
  lexer.target_string_pool = 0;
  lexer.target_series_pool = 0;
}

std::int32_t target_string_pool() { return lexer.target_string_pool; }
std::int32_t target_series_pool() { return lexer.target_series_pool; }
