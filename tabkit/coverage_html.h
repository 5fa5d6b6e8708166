#ifndef TABVET_TABKIT_COVERAGE_HTML_H_
#define TABVET_TABKIT_COVERAGE_HTML_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CodePage;
struct Coverage;

// The coverage of "tabkit test" as one web page: the table's source as
// numbered lines, each coloured by how often it ran, the branches never taken
// marked on their lines, and the share of statements run at the top. The page
// stands alone (its style and script are inside it, nothing is fetched), and
// every line carries its figures as data attributes so that a program can
// read them back:
//   <tr id="L4" class="line run h2" data-line="4" data-count="3"
//       data-branches="if:true=3,false=0">
// class is "line" and one of "run", "never" (a statement that no case ran)
// or "blank" (no statement: comments, blank lines, endif), a run line also
// "h1" to "h4" by how often it ran against the line that ran most;
// data-count is absent on a blank line. In a feature table a line runs for
// each feature it was written for: data-features="roads=3 roads.minor=0"
// gives each one's count (data-count is their sum), a branch token names its
// feature ("if@roads.minor:true=2,false=0"), and the title lists the
// features. The badges say what "tabkit test --coverage" says of the line:
// a branch that ran but one way is <span class="branch" data-branch="if never
// false"> (with data-feature in a feature table; a case tried and never
// chosen is "case never chosen"), and a feature the line never ran for is
// <span class="feature-never" data-feature="roads.minor">, whose text is
// "never run for feature roads.minor" or, on the line that chooses the
// feature, "feature roads.minor never chosen". The script fills the bar
// and the list of lines to look at (never run, or with a badge), checks its
// own count of statements against the summary's, and sets data-ready="1" on
// the body when it is done; an error of a script is written into the root
// element's data-script-error.

// A branch and which way the cases took it.
struct PageBranch {
  bool is_case = false;        // a case label, else the condition of an if
  std::int64_t taken = 0;      // times the condition held or the case was chosen
  std::int64_t not_taken = 0;  // times the condition failed or the case was passed over
  std::string feature{};       // a feature table: the feature the branch was written for
};

// How often a line of a feature table ran for one feature.
struct PageFeature {
  std::string name;
  std::int64_t count = 0;
  bool chooses = false;  // the line chooses the feature (its name: line)
};

// What the cases did on one line of the source.
struct PageLine {
  bool has_code = false;                // the line holds a statement
  std::int64_t count = 0;               // how many times a run came to the line
  std::vector<PageBranch> branches{};   // the branches of the line, in code order
  std::vector<PageFeature> features{};  // a feature table: each feature the line's statements were
                                        // written for (count is the sum of theirs); each is a
                                        // statement of its own in the share
};

// The whole page.
struct CoveragePage {
  std::string table_name;          // the table's path as the command line gave it
  std::string source;              // the table's text, UTF-8
  std::vector<PageLine> lines;     // lines[i] is line i + 1; lines past its end hold no code
  std::int64_t statements = 0;     // the statements (a feature table: lines with their features)
  std::int64_t statements_run = 0; // of which some case ran
};

/// The page of coverage, which is counted by source lines (not a compiled
/// file's), of the table named table_name whose bytes are source in code
/// page page.
CoveragePage coverage_page(const Coverage& coverage, const std::string& table_name, std::string_view source,
                           const CodePage& page);

/// What a branch that ran never did: "if never true", "if never false",
/// "case never chosen", or "" when it never ran or went both ways (a case
/// chosen every time it was tried included).
std::string branch_never_text(const PageBranch& branch);

/// The share of statements as the summary writes it, rounded down so that
/// only all of them reads 100%: "7 of 9 statements run (77.7%)"; "no
/// statements to run" when there are none.
std::string statement_share_text(std::int64_t run, std::int64_t statements);

/// text with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

/// The page, a complete HTML document.
std::string coverage_html(const CoveragePage& page);

/// Writes coverage_html(page) to DIR/index.html, making DIR (and its parents)
/// when missing. False with *problem set ("cannot make the folder: ...",
/// "cannot write DIR/index.html: ...") when it cannot.
bool write_coverage_html(const std::string& dir, const CoveragePage& page, std::string* problem);

#endif  // TABVET_TABKIT_COVERAGE_HTML_H_
