#include "tabkit/element.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "frontend/language_tables.h"
#include "codepage/codepage.h"

namespace {

constexpr std::string_view kTagPrefix = "tag:";
constexpr std::string_view kEnvironmentPrefix = "env:";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// text without the blanks around it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether text begins with prefix, letters in any case.
bool starts_with_word(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i])
      return false;
  }
  return true;
}

// "\"x\"": a value quoted for a message.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An integer: an optional sign and decimal digits, in 32 bits.
bool parse_integer(std::string_view text, std::int32_t* value) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-')
    text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A number as a pen table writes an integer or a real (2, 2.5, 3., .5), with
// an optional sign and exponent; finite.
bool parse_number(std::string_view text, double* value) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
    digits.remove_prefix(1);
  // from_chars takes "inf" and "nan" too; a number starts with a digit or a point.
  if (digits.empty() || !((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.'))
    return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(*value))
    return false;
  if (text[0] == '-')
    *value = -*value;
  return true;
}

// A distance: working units master:sub:positional (any part may be left
// out; positional units are an integer) or a plain number of master units,
// with an optional minus sign before it all, by the table's factors as the
// compiler forms a literal.
bool parse_distance(std::string_view text, const ElementFormat& format, std::int32_t* value) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative)
    text.remove_prefix(1);
  if (text.empty() || text[0] == '-' || text[0] == '+')
    return false;
  double parts[3] = {0.0, 0.0, 0.0};
  std::size_t count = 0;
  while (count < 3) {
    std::size_t colon = text.find(':');
    std::string_view part = text.substr(0, colon);
    if (!part.empty()) {
      if (count == 2) {
        std::int32_t positional = 0;
        if (part[0] == '+' || part[0] == '-' || !parse_integer(part, &positional))
          return false;
        parts[2] = positional;
      } else if (part[0] == '+' || part[0] == '-' || !parse_number(part, &parts[count])) {
        return false;
      }
    }
    ++count;
    if (colon == std::string_view::npos)
      break;
    text.remove_prefix(colon + 1);
    if (count == 3)
      return false;  // a third colon
  }
  double sum = parts[0] * format.su_per_mu * format.pu_per_su + parts[1] * format.pu_per_su + parts[2];
  *value = truncate_to_int32(negative ? -sum : sum);
  return true;
}

// Appends UTF-8 text as bytes of the format's code page.
bool encode(std::string_view text, const ElementFormat& format, std::string* bytes, std::string* error) {
  return encode_from_utf8(*format.code_page, text, bytes, error);
}

// A string: between single or double quotes, with the pen table's octal
// escapes (\101 is one byte; \0 ends the string; a backslash before anything
// else stays as written), or else the whole text as it stands. Either way the
// characters typed in UTF-8 become bytes of the code page.
bool parse_string(std::string_view text, const ElementFormat& format, std::string* bytes, std::string* error) {
  if (text.empty() || (text[0] != '\'' && text[0] != '"'))
    return encode(text, format, bytes, error);
  std::size_t close = text.find(text[0], 1);
  if (close == std::string_view::npos) {
    *error = "the string " + std::string(text) + " has no closing quote";
    return false;
  }
  if (close + 1 != text.size()) {
    *error = "text follows the string " + std::string(text.substr(0, close + 1));
    return false;
  }
  std::string_view inside = text.substr(1, close - 1);
  std::size_t run = 0;  // start of the characters not yet encoded
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != '\\' || i + 1 == inside.size() || inside[i + 1] < '0' || inside[i + 1] > '7')
      continue;
    if (!encode(inside.substr(run, i - run), format, bytes, error))
      return false;
    std::size_t end = i + 1;
    int code = 0;
    while (end < inside.size() && end < i + 4 && inside[end] >= '0' && inside[end] <= '7')
      code = code * 8 + (inside[end++] - '0');
    if (code > 0xFF) {
      *error = "the escape " + std::string(inside.substr(i, end - i)) + " is past the byte 377";
      return false;
    }
    if (code == 0)
      return true;  // \0 ends the string
    bytes->push_back(static_cast<char>(code));
    run = end;
    i = end - 1;
  }
  return encode(inside.substr(run), format, bytes, error);
}

// A series: numbers in parentheses separated by commas; () is empty.
bool parse_series(std::string_view text, std::vector<double>* values) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return false;
  std::string_view inside = trimmed(text.substr(1, text.size() - 2));
  if (inside.empty())
    return true;
  for (;;) {
    std::size_t comma = inside.find(',');
    double number = 0.0;
    if (!parse_number(trimmed(inside.substr(0, comma)), &number))
      return false;
    values->push_back(number);
    if (comma == std::string_view::npos)
      return true;
    inside.remove_prefix(comma + 1);
  }
}

// "an int", "a string": the article and name of a type for messages.
std::string type_phrase(std::int32_t type) {
  return std::string(type == kTypeInt ? "an " : "a ") + kValueTypeNames[type];
}

}  // namespace

bool parse_variable_value(std::int32_t variable, std::int32_t type, std::string_view text, const ElementFormat& format,
                 Value* value, std::string* error) {
  // The message is made only for a value that fails: most values are good.
  auto wrong = [&]() {
    return std::string(var_name(variable)) + " takes " + type_phrase(type) + ", not " + quoted(text);
  };
  switch (type) {
    case kTypeInt: {
      std::int32_t integer = 0;
      std::int32_t constant = find_constant(text);
      if (constant >= 0) {
        *value = int_value(const_value(constant));
        return true;
      }
      if (!parse_integer(text, &integer)) {
        double number = 0.0;
        *error = wrong() + (parse_number(text, &number) && std::trunc(number) == number
                              ? " (beyond the 32-bit range)"
                              : "");
        return false;
      }
      *value = int_value(integer);
      return true;
    }
    case kTypeReal: {
      double number = 0.0;
      if (!parse_number(text, &number)) {
        *error = wrong();
        return false;
      }
      *value = real_value(number);
      return true;
    }
    case kTypeWu: {
      std::int32_t units = 0;
      if (!parse_distance(text, format, &units)) {
        *error = wrong() + " (working units are written 1:5:0, or a number of master units)";
        return false;
      }
      *value = wu_value(units);
      return true;
    }
    case kTypeString: {
      std::string bytes;
      std::string problem;
      if (!parse_string(text, format, &bytes, &problem)) {
        *error = std::string(var_name(variable)) + ": " + problem;
        return false;
      }
      *value = string_value(std::move(bytes));
      return true;
    }
    default: {
      std::vector<double> values;
      if (!parse_series(text, &values)) {
        *error = wrong() + " (a series is written (1.0, 2.0))";
        return false;
      }
      *value = series_value(std::move(values));
      return true;
    }
  }
}

namespace {

// The text value of a tag or environment value: a string as a property's.
bool parse_text(std::string_view what, std::string_view text, const ElementFormat& format, std::string* bytes,
                std::string* error) {
  std::string problem;
  if (!parse_string(text, format, bytes, &problem)) {
    *error = std::string(what) + ": " + problem;
    return false;
  }
  return true;
}

// Where a variable's value comes from when the element cannot give it as a
// property: the tag and environment variables read the element's tags and
// environment values.
const char* given_elsewhere(std::string_view name) {
  if (name.starts_with("tag_"))
    return " is read from the element's tags: give tag:SET:NAME=VALUE";
  if (name.starts_with("envr_"))
    return " is read from the element's environment: give env:NAME=VALUE";
  return nullptr;
}

// The end of the value that starts text: a quoted string up to its closing
// quote, a series up to its closing parenthesis, else the first blank.
std::size_t value_length(std::string_view text) {
  if (!text.empty() && (text[0] == '\'' || text[0] == '"')) {
    std::size_t close = text.find(text[0], 1);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  if (!text.empty() && text[0] == '(') {
    std::size_t close = text.find(')');
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  std::size_t length = 0;
  while (length < text.size() && !is_blank(text[length])) ++length;
  return length;
}

}  // namespace

bool read_csv_record(CsvReader* reader, std::vector<std::string>* fields, std::string* error) {
  fields->clear();
  std::string_view text = reader->text;
  for (;;) {
    std::string field;
    if (reader->at < text.size() && text[reader->at] == '"') {
      std::int32_t opened = reader->line;
      ++reader->at;
      for (;;) {
        if (reader->at == text.size()) {
          *error = "the quoted field that starts on line " + std::to_string(opened) + " has no closing quote";
          return false;
        }
        char c = text[reader->at++];
        if (c == '"') {
          if (reader->at < text.size() && text[reader->at] == '"') {
            field.push_back('"');
            ++reader->at;
            continue;
          }
          break;
        }
        if (c == '\n')
          ++reader->line;
        field.push_back(c);
      }
      if (reader->at < text.size() && text[reader->at] != ',' && text[reader->at] != '\n' &&
          !(text[reader->at] == '\r' && reader->at + 1 < text.size() && text[reader->at + 1] == '\n')) {
        *error = "line " + std::to_string(reader->line) + ": text follows a quoted field";
        return false;
      }
    } else {
      while (reader->at < text.size() && text[reader->at] != ',' && text[reader->at] != '\n' &&
             !(text[reader->at] == '\r' && reader->at + 1 < text.size() && text[reader->at + 1] == '\n')) {
        if (text[reader->at] == '"') {
          *error = "line " + std::to_string(reader->line) + ": a quote inside a field that is not quoted";
          return false;
        }
        field.push_back(text[reader->at++]);
      }
    }
    fields->push_back(std::move(field));
    if (reader->at < text.size() && text[reader->at] == ',') {
      ++reader->at;
      continue;
    }
    if (reader->at < text.size() && text[reader->at] == '\r')
      ++reader->at;
    if (reader->at < text.size()) {
      ++reader->at;  // the line feed
      ++reader->line;
    }
    return true;
  }
}

std::string_view without_byte_order_mark(std::string_view text) {
  // A spreadsheet may start its UTF-8 export with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  return text;
}

bool parse_element_name(std::string_view name, const ElementFormat& format, ElementName* out,
                        std::string* error) {
  *out = ElementName{};
  if (starts_with_word(name, kTagPrefix)) {
    std::string_view rest = name.substr(kTagPrefix.size());
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == rest.size()) {
      *error = "a tag is written tag:SET:NAME=VALUE, not " + quoted(name);
      return false;
    }
    out->kind = ElementName::kTag;
    return parse_text(name, rest.substr(0, colon), format, &out->set, error) &&
           parse_text(name, rest.substr(colon + 1), format, &out->name, error);
  }
  if (starts_with_word(name, kEnvironmentPrefix)) {
    std::string_view rest = name.substr(kEnvironmentPrefix.size());
    if (rest.empty()) {
      *error = "an environment value is written env:NAME=VALUE, not " + quoted(name);
      return false;
    }
    out->kind = ElementName::kEnvironment;
    return parse_text(name, rest, format, &out->name, error);
  }
  std::int32_t variable = name.empty() ? -1 : find_variable(name);
  if (variable < 0) {
    *error = "no variable is called " + quoted(name);
    return false;
  }
  std::int32_t type = var_read_type(variable);
  if (type == kNoType) {
    *error = std::string(var_name(variable)) + " cannot be read, so an element cannot give it";
    return false;
  }
  if (const char* elsewhere = given_elsewhere(var_name(variable)); elsewhere != nullptr) {
    *error = std::string(var_name(variable)) + elsewhere;
    return false;
  }
  out->kind = ElementName::kProperty;
  out->variable = variable;
  return true;
}

bool add_named_value(const ElementName& name, std::string_view value_text, const ElementFormat& format,
                     Element* element, std::string* error) {
  switch (name.kind) {
    case ElementName::kTag: {
      ElementTag tag{name.set, name.name, {}};
      if (!parse_text("tag:" + name.set + ":" + name.name, value_text, format, &tag.value, error))
        return false;
      element->tags.push_back(std::move(tag));
      return true;
    }
    case ElementName::kEnvironment: {
      ElementEnvironment entry{name.name, {}};
      if (!parse_text("env:" + name.name, value_text, format, &entry.value, error))
        return false;
      element->environment.push_back(std::move(entry));
      return true;
    }
    default: {
      Value value;
      if (!parse_variable_value(name.variable, var_read_type(name.variable), value_text, format, &value, error))
        return false;
      element->properties.push_back(ElementProperty{var_read_id(name.variable), std::move(value)});
      return true;
    }
  }
}

bool add_element_value(std::string_view name, std::string_view value_text, const ElementFormat& format,
                       Element* element, std::string* error) {
  ElementName parsed;
  return parse_element_name(name, format, &parsed, error) &&
         add_named_value(parsed, value_text, format, element, error);
}

bool parse_element_text(std::string_view text, const ElementFormat& format, Element* element,
                        std::string* error) {
  for (;;) {
    text = trimmed(text);
    if (text.empty())
      return true;
    std::size_t name_end = 0;
    while (name_end < text.size() && text[name_end] != '=' && !is_blank(text[name_end])) ++name_end;
    std::string_view name = text.substr(0, name_end);
    std::string_view rest = trimmed(text.substr(name_end));
    if (rest.empty() || rest[0] != '=') {
      *error = quoted(name) + " has no =VALUE";
      return false;
    }
    rest = trimmed(rest.substr(1));
    std::size_t length = value_length(rest);
    if (!add_element_value(name, rest.substr(0, length), format, element, error))
      return false;
    text = rest.substr(length);
    if (!text.empty() && !is_blank(text[0])) {
      *error = "a blank must follow the value of " + std::string(name);
      return false;
    }
  }
}

bool parse_element_csv(std::string_view text, const ElementFormat& format, std::vector<CsvElement>* elements,
                       std::string* error) {
  text = without_byte_order_mark(text);
  CsvReader reader;
  reader.text = text;
  std::vector<std::string> header;
  if (!read_csv_record(&reader, &header, error))
    return false;
  std::vector<ElementName> names(header.size());
  for (std::size_t k = 0; k < header.size(); ++k) {
    std::string_view name = trimmed(header[k]);
    if (name.empty()) {
      *error = "line 1: column " + std::to_string(k + 1) + " of the header has no name";
      return false;
    }
    std::string problem;
    if (!parse_element_name(name, format, &names[k], &problem)) {
      *error = "line 1, column " + std::to_string(k + 1) + ": " + problem;
      return false;
    }
  }
  std::vector<std::string> fields;
  while (reader.at < text.size()) {
    std::int32_t line = reader.line;
    if (!read_csv_record(&reader, &fields, error))
      return false;
    if (fields.size() == 1 && trimmed(fields[0]).empty())
      continue;  // an empty line
    if (fields.size() != names.size()) {
      *error = "line " + std::to_string(line) + ": the row has " + std::to_string(fields.size()) +
               " fields and the header " + std::to_string(names.size());
      return false;
    }
    CsvElement row;
    row.line = line;
    row.element.properties.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::string_view value = trimmed(fields[k]);
      if (value.empty())
        continue;
      std::string problem;
      if (!add_named_value(names[k], value, format, &row.element, &problem)) {
        *error = "line " + std::to_string(line) + ", column " + std::to_string(k + 1) + " (" +
                 std::string(trimmed(header[k])) + "): " + problem;
        return false;
      }
    }
    elements->push_back(std::move(row));
  }
  return true;
}
