#include "messages/message_texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct MessageText {
  std::uint32_t number;  // full message number
  const char* text;      // its template, "$" and backslash forms unfilled
};

// Every built-in text, by number.
constexpr MessageText kMessageTexts[] = {
#include "messages/message_texts.inc"
};

static_assert(std::size(kMessageTexts) > 0, "the generated table of texts is empty");

// Leads a template may start with that a writer showing the line and the
// severity in front of the text says itself, in the order they stand.
constexpr const char* kBodyLeads[] = {"line $1: ", "Warning: "};

// Fills the forms of pattern with arguments, appending to *out.
void fill_template(const char* pattern, const std::vector<std::string>& arguments, std::string* out) {
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '\\') {
      // A backslash that ends the template ends the text too.
      if (p[1] == '\0')
        break;
      ++p;
      out->push_back(*p == 'n' ? '\n' : *p == 't' ? '\t' : *p);
      continue;
    }
    if (*p != '$' || p[1] == '\0') {
      out->push_back(*p);
      continue;
    }
    char form = p[1];
    if (form == '$') {
      out->push_back('$');
    } else if (form == '*') {
      for (const std::string& argument : arguments)
        out->append(argument);
    } else if (form >= '1' && form <= '9') {
      std::size_t position = static_cast<std::size_t>(form - '0');
      if (position <= arguments.size())
        out->append(arguments[position - 1]);
    } else {
      // The generator refuses any other form; kept as written should one appear.
      out->push_back('$');
      out->push_back(form);
    }
    ++p;
  }
}

}  // namespace

const char* message_text(std::uint32_t number) {
  const MessageText* end = std::end(kMessageTexts);
  const MessageText* found = std::lower_bound(
      std::begin(kMessageTexts), end, number,
      [](const MessageText& entry, std::uint32_t wanted) { return entry.number < wanted; });
  return found != end && found->number == number ? found->text : nullptr;
}

std::string format_message(std::uint32_t number, const std::vector<std::string>& arguments) {
  std::string out;
  if (const char* pattern = message_text(number))
    fill_template(pattern, arguments, &out);
  return out;
}

std::string format_message_body(std::uint32_t number, const std::vector<std::string>& arguments) {
  std::string out;
  const char* pattern = message_text(number);
  if (pattern == nullptr)
    return out;
  for (const char* lead : kBodyLeads) {
    std::size_t length = std::strlen(lead);
    if (std::strncmp(pattern, lead, length) == 0)
      pattern += length;
  }
  fill_template(pattern, arguments, &out);
  return out;
}
