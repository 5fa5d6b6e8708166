/*
 * Turns a Coverage into one self-contained HTML page for a source table and writes it as
 * index.html. coverage_page decodes the source to UTF-8 through a code page and folds the coverage
 * lines and branches into one PageLine per 1-based source line. coverage_html then renders a table
 * row per line, with counts, heat classes, data attributes and badges. A closing script recounts
 * the statements from those attributes, and the count must agree with the summary.
 * write_coverage_html makes the folder and writes the page; branch_never_text,
 * statement_share_text and html_escape serve both the rows and the summary.
 */
#include "tabkit/coverage_html.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "codepage/codepage.h"
#include "tabkit/coverage.h"

namespace {

// The style of the page: a header with the summary, then the source as a
// table of numbered lines. Run lines are green, deeper the more often they
// ran; lines never run are red; badges mark branches never taken.
constexpr const char* kStyle = R"(
:root { --run: 46, 160, 67; }
body { margin: 0; font: 14px/1.45 system-ui, sans-serif; color: #1f2328; background: #fff; }
header { position: sticky; top: 0; padding: 10px 16px; background: #f6f8fa; border-bottom: 1px solid #d0d7de; }
h1 { margin: 0 0 4px; font-size: 17px; font-weight: 600; }
h1 code { font-size: 16px; }
.summary { display: flex; align-items: center; gap: 12px; margin: 0; }
.bar { display: inline-block; width: 220px; height: 10px; background: #f4c7c3; border-radius: 5px; overflow: hidden; }
.bar span { display: block; height: 100%; width: 0; background: rgb(var(--run)); }
nav { margin-top: 4px; font-size: 13px; color: #57606a; }
nav a { margin-left: 6px; color: #cf222e; }
.legend span { display: inline-block; padding: 0 6px; margin-left: 6px; border-radius: 3px; }
table.source { border-collapse: collapse; width: 100%; font: 13px/1.5 ui-monospace, "DejaVu Sans Mono", monospace; }
table.source td { padding: 0 8px; vertical-align: top; }
td.num { width: 1%; text-align: right; color: #8c959f; background: #f6f8fa; }
td.num a { color: inherit; text-decoration: none; }
td.count { width: 1%; text-align: right; color: #57606a; border-right: 1px solid #d0d7de; white-space: nowrap; }
td.code { width: 1%; white-space: pre; tab-size: 8; padding-right: 24px; }
td.marks { white-space: nowrap; }
tr.run.h1 td:nth-child(n+3), .legend .h1 { background: rgba(var(--run), 0.12); }
tr.run.h2 td:nth-child(n+3), .legend .h2 { background: rgba(var(--run), 0.20); }
tr.run.h3 td:nth-child(n+3), .legend .h3 { background: rgba(var(--run), 0.28); }
tr.run.h4 td:nth-child(n+3), .legend .h4 { background: rgba(var(--run), 0.36); }
tr.never td:nth-child(n+2), .legend .never { background: #ffd7d5; }
tr.never td.count { color: #cf222e; font-weight: 600; }
tr:target td { outline: 2px solid #0969da; outline-offset: -2px; }
.feature-never { display: inline-block; margin-left: 4px; padding: 0 6px; border-radius: 8px; font: 11px/1.6 system-ui, sans-serif; background: #cf222e; color: #fff; }
.branch { display: inline-block; margin-left: 4px; padding: 0 6px; border-radius: 8px; font: 11px/1.6 system-ui, sans-serif; background: #bf8700; color: #fff; }
.ctl { color: #8c959f; }
)";

// Records a script error on the root element before any other script runs,
// so that a failing script leaves a trace in the document.
constexpr const char* kErrorScript = R"(
window.onerror = function (message, source, line) {
  var root = document.documentElement;
  var before = root.getAttribute('data-script-error');
  root.setAttribute('data-script-error', (before ? before + '\n' : '') + message + ' (line ' + line + ')');
};
)";

// Counts the statements again from the lines, checks the summary, fills the
// bar and the list of lines to look at, lets n and p step through them, and
// marks the page ready.
constexpr const char* kPageScript = R"(
(function () {
  'use strict';
  var rows = document.querySelectorAll('tr.line');
  var statements = 0, run = 0, look = [];
  for (var i = 0; i < rows.length; i++) {
    var row = rows[i];
    var count = row.getAttribute('data-count');
    if (count === null)
      continue;
    var features = row.getAttribute('data-features');
    var counts = features === null ? [count] : features.split(' ').map(function (entry) {
      return entry.slice(entry.lastIndexOf('=') + 1);
    });
    counts.forEach(function (one) {
      statements++;
      if (Number(one) > 0)
        run++;
    });
    if (Number(count) === 0 || row.querySelector('.branch, .feature-never'))
      look.push(row);
  }
  var summary = document.getElementById('summary');
  if (Number(summary.getAttribute('data-statements')) !== statements ||
      Number(summary.getAttribute('data-run')) !== run)
    throw new Error('the lines show ' + run + ' of ' + statements + ' statements run, the summary does not');
  document.querySelector('#bar span').style.width = (statements ? 100 * run / statements : 100) + '%';
  var nav = document.getElementById('look');
  nav.textContent = look.length ? 'Look at lines (n, p):' : 'Every statement ran and every branch was taken.';
  var numbers = [];
  look.forEach(function (row) {
    var link = document.createElement('a');
    link.href = '#' + row.id;
    link.textContent = row.getAttribute('data-line');
    var marks = row.querySelectorAll('.branch, .feature-never');
    link.title = row.getAttribute('data-count') === '0' ? 'never run'
        : Array.prototype.map.call(marks, function (mark) { return mark.textContent; }).join(', ');
    nav.appendChild(link);
    numbers.push(row.getAttribute('data-line'));
  });
  nav.setAttribute('data-lines', numbers.join(' '));
  var at = -1;
  document.addEventListener('keydown', function (event) {
    if ((event.key !== 'n' && event.key !== 'p') || look.length === 0)
      return;
    at = event.key === 'n' ? (at + 1) % look.length : (at <= 0 ? look.length : at) - 1;
    location.hash = look[at].id;
  });
  document.body.setAttribute('data-ready', '1');
})();
)";

// The lines of text without their line ends (LF or CR LF); a final line end
// starts no line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    // Taking off a CR makes "a\r\nb\n" give "a" and "b". "a\n\n" gives "a" and an empty line,
    // since only the final line end starts nothing.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

// A line of source as HTML: escaped, control characters (but the tab) shown
// as their pictures so that nothing of the line is invisible.
std::string code_html(std::string_view line) {
  std::string html;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 other than the tab, and 0x7F, are replaced by their Unicode control
    // pictures, and the title names the byte by code point.
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      // This is the UTF-8 of U+2400 plus the byte, so 0x01 becomes 0xE2 0x90 0x81 (U+2401); 0x7F
      // uses U+2421.
      char picture[4] = {'\xE2', '\x90', static_cast<char>(byte == 0x7F ? 0xA1 : 0x80 + byte), '\0'};
      char title[8];
      std::snprintf(title, sizeof title, "U+%04X", byte);
      html += std::string("<span class=\"ctl\" title=\"") + title + "\">" + picture + "</span>";
    } else {
      // Every other byte, bytes of UTF-8 characters included, passes through html_escape one at a
      // time.
      html += html_escape(std::string_view(&c, 1));
    }
  }
  return html;
}

// "h1" to "h4": how often a line ran against the line that ran most, on a
// logarithmic scale, so that a line run once stands apart from one run a
// thousand times.
const char* heat_class(std::int64_t count, std::int64_t most) {
  static const char* const kHeat[] = {"h1", "h2", "h3", "h4"};
  // With at most one run, every run line gets the deepest class; this also keeps the divisor below
  // from being log 1 = 0. Only lines run at least once reach this function.
  if (most <= 1)
    return kHeat[3];
  double share = std::log(static_cast<double>(count)) / std::log(static_cast<double>(most));
  // With most 1000: 1 run gives share 0, h1; 10 gives 1/3, h2; 100 gives 2/3, h3; 1000 gives 1,
  // h4. The small addition keeps 3 × 1/3 from falling just under 1.
  return kHeat[std::clamp(static_cast<int>(3.0 * share + 1e-9), 0, 3)];
}

// The row of line number (1-based) with its text and what ran there.
std::string line_html(std::int32_t number, std::string_view text, const PageLine& line, std::int64_t most) {
  std::string id = "L" + std::to_string(number);
  std::string row = "<tr id=\"" + id + "\" class=\"line ";
  // Blank rows own no statement, and never rows hold one that never ran. The page script skips
  // rows without data-count.
  if (!line.has_code)
    row += "blank\"";
  else if (line.count == 0)
    row += "never\"";
  else
    row += std::string("run ") + heat_class(line.count, most) + "\"";
  row += " data-line=\"" + std::to_string(number) + "\"";
  if (line.has_code)
    row += " data-count=\"" + std::to_string(line.count) + "\"";
  // Builds a list the page can expose, as "if:true=3,false=0 case@roads:chosen=0,passed=2".
  if (!line.branches.empty()) {
    std::string branches;
    for (const PageBranch& branch : line.branches) {
      branches += std::string(branches.empty() ? "" : " ") + (branch.is_case ? "case" : "if") +
                  (branch.feature.empty() ? "" : "@" + branch.feature) + ":" +
                  (branch.is_case ? "chosen=" : "true=") + std::to_string(branch.taken) +
                  (branch.is_case ? ",passed=" : ",false=") + std::to_string(branch.not_taken);
    }
    row += " data-branches=\"" + html_escape(branches) + "\"";
  }
  // For a feature table, writes one name=count per feature the line ran for; the script counts
  // each entry as a statement.
  if (!line.features.empty()) {
    std::string features, title;
    for (const PageFeature& feature : line.features) {
      features += (features.empty() ? "" : " ") + feature.name + "=" + std::to_string(feature.count);
      title += (title.empty() ? "features: " : ", ") + feature.name + " " + std::to_string(feature.count);
    }
    row += " data-features=\"" + html_escape(features) + "\" title=\"" + html_escape(title) + "\"";
  }
  row += "><td class=\"num\"><a href=\"#" + id + "\">" + std::to_string(number) + "</a></td><td class=\"count\">";
  if (line.has_code)
    row += std::to_string(line.count);
  row += "</td><td class=\"code\">" + code_html(text) + "</td><td class=\"marks\">";
  // Only branches for which branch_never_text returns text get a badge, and a feature's branch
  // names the feature in it.
  for (const PageBranch& branch : line.branches) {
    std::string never = html_escape(branch_never_text(branch));
    if (never.empty())
      continue;
    if (branch.feature.empty()) {
      row += "<span class=\"branch\" data-branch=\"" + never + "\">" + never + "</span>";
    } else {
      std::string feature = html_escape(branch.feature);
      row += "<span class=\"branch\" data-branch=\"" + never + "\" data-feature=\"" + feature + "\">" + never +
             " for feature " + feature + "</span>";
    }
  }
  // A feature with no runs on this line gets its own badge: "never chosen" when the line holds the
  // feature's stop, otherwise "never run for".
  for (const PageFeature& feature : line.features) {
    if (feature.count != 0)
      continue;
    std::string name = html_escape(feature.name);
    row += "<span class=\"feature-never\" data-feature=\"" + name + "\">" +
           (feature.chooses ? "feature " + name + " never chosen" : "never run for feature " + name) + "</span>";
  }
  return row + "</td></tr>\n";
}

}  // namespace

CoveragePage coverage_page(const Coverage& coverage, const std::string& table_name, std::string_view source,
                           const CodePage& page) {
  CoveragePage html;
  html.table_name = table_name;
  decode_to_utf8(page, source, &html.source);
  // The line at number, made when the lines stop short of it.
  auto line_at = [&](std::int32_t number) -> PageLine& {
    // Entries are met by number, not one by one, so the vector grows on demand; index number - 1
    // holds line number.
    if (html.lines.size() < static_cast<std::size_t>(number))
      html.lines.resize(static_cast<std::size_t>(number));
    return html.lines[static_cast<std::size_t>(number - 1)];
  };
  for (const CoverageLine& line : coverage.lines) {
    // Lines that are not statements, such as a lone endif or endswitch, stay out of the rows and
    // the counts.
    if (line.line <= 0 || !line.statement)
      continue;
    PageLine& at = line_at(line.line);
    at.has_code = true;
    // A line listed for several features sums their counts into one row and keeps each feature's
    // own count. Each entry counts as one statement, so statements can exceed the rows with code.
    at.count += line.count;
    if (coverage.feature_table && !line.feature.empty())
      at.features.push_back(PageFeature{line.feature, line.count, line.chooses_feature});
    ++html.statements;
    if (line.count > 0)
      ++html.statements_run;
  }
  for (const CoverageBranch& branch : coverage.branches) {
    if (branch.line <= 0)
      continue;
    line_at(branch.line).branches.push_back(PageBranch{branch.kind == kBranchCase, branch.taken, branch.not_taken,
                                                       coverage.feature_table ? branch.feature : ""});
  }
  return html;
}

std::string branch_never_text(const PageBranch& branch) {
  // Returns no text when the branch was never reached, when an if went both ways, or when a case
  // was chosen at least once. A case that was only passed reads "case never chosen"; an if that
  // only jumped reads "if never true", and one that only fell through reads "if never false".
  if (branch.taken + branch.not_taken == 0 || (branch.taken > 0 && (branch.not_taken > 0 || branch.is_case)))
    return "";
  if (branch.is_case)
    return "case never chosen";
  return branch.taken == 0 ? "if never true" : "if never false";
}

std::string statement_share_text(std::int64_t run, std::int64_t statements) {
  if (statements == 0)
    return "no statements to run";
  char share[32];
  // Rounds down to a tenth: 2 of 3 gives 66.6%, and 9999 of 10000 gives 99.9%, so 100.0% appears
  // only when every statement ran.
  std::snprintf(share, sizeof share, "%.1f%%",
                std::floor(1000.0 * static_cast<double>(run) / static_cast<double>(statements)) / 10.0);
  return std::to_string(run) + " of " + std::to_string(statements) + " statements run (" + share + ")";
}

// Escapes both kinds of quote, so the result fits attribute values as well as text.
std::string html_escape(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += c;
    }
  }
  return html;
}

std::string coverage_html(const CoveragePage& page) {
  std::vector<std::string_view> texts = split_lines(page.source);
  std::int64_t most = 0;
  // The heat scale is set by the most-run line with code; rows without code do not count.
  for (const PageLine& line : page.lines)
    most = std::max(most, line.has_code ? line.count : 0);
  std::string name = html_escape(page.table_name);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Coverage of " + name + "</title>\n<style>" + kStyle + "</style>\n<script>" + kErrorScript +
      "</script>\n</head>\n<body>\n<header>\n<h1>Coverage of <code>" + name + "</code></h1>\n"
      "<p id=\"summary\" class=\"summary\" data-statements=\"" + std::to_string(page.statements) +
      "\" data-run=\"" + std::to_string(page.statements_run) + "\"><span>" +
      statement_share_text(page.statements_run, page.statements) +
      "</span><span id=\"bar\" class=\"bar\"><span></span></span><span class=\"legend\">runs"
      "<span class=\"never\">0</span><span class=\"h1\">few</span><span class=\"h4\">most</span></span></p>\n"
      "<nav id=\"look\"></nav>\n</header>\n<table class=\"source\">\n";
  // Rows past the end of page.lines render as blank, from this default PageLine.
  static const PageLine kNoCode;
  // Makes a row for every source line and every counted line, whichever list is longer, so a count
  // beyond the decoded source still shows, with empty text.
  std::size_t count = std::max(texts.size(), page.lines.size());
  for (std::size_t i = 0; i < count; ++i) {
    html += line_html(static_cast<std::int32_t>(i + 1), i < texts.size() ? texts[i] : std::string_view(),
                      i < page.lines.size() ? page.lines[i] : kNoCode, most);
  }
  // The page script comes last, so every row it reads already exists. kErrorScript in the head
  // records its errors, such as a summary mismatch. Pressing n and p steps through the listed rows
  // and wraps: with three rows, p at the start goes to the last.
  html += "</table>\n<script>";
  html += kPageScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

bool write_coverage_html(const std::string& dir, const CoveragePage& page, std::string* problem) {
  // A char8_t path is UTF-8 on every system, which is what the command line
  // gives on Windows too.
  std::error_code error;
  std::filesystem::path folder(std::u8string(dir.begin(), dir.end()));
  // An existing folder is used as it is. Otherwise it is made and checked again, so a path that
  // exists as a file is reported.
  if (!std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
      *problem = "cannot make the folder " + dir + ": " + (error ? error.message() : "it is not a folder");
      return false;
    }
  }
  // A separator is added only when dir lacks one: "out" and "out/" both give "out/index.html".
  std::string path = dir + (dir.ends_with('/') || dir.ends_with('\\') ? "" : "/") + "index.html";
  std::string html = coverage_html(page);
  // Cleared so that the message after a failed open comes from that call.
  errno = 0;
  std::FILE* file = open_file(path.c_str(), "wb");
  if (file == nullptr) {
    *problem = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(html.data(), 1, html.size(), file) == html.size();
  // Both a short write and a failing close are reported; when neither set errno, the message uses
  // EIO.
  if (std::fclose(file) != 0 || !written) {
    *problem = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}
