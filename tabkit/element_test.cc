#include "tabkit/element.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/language_tables.h"
#include "codepage/codepage.h"

namespace {

// Bytes with those above 0x7F and below 0x20 as \xHH.
std::string escaped(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte < 0x20) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02X", byte);
      out += text;
    } else {
      out += c;
    }
  }
  return out;
}

// A value as the cases write it: 23, r:2.5, wu:150, s:MH.
std::string describe_value(const Value& value) {
  char text[64];
  switch (value.type) {
    case kTypeReal:
      std::snprintf(text, sizeof text, "r:%g", value.real);
      return text;
    case kTypeWu: return "wu:" + std::to_string(value.integer);
    case kTypeString: return "s:" + escaped(value.text);
    default: return std::to_string(value.integer);
  }
}

// An element as text: "26=23 8=s:MH tag:roads:surface=gravel env:A=b".
std::string describe(const Element& element) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  for (const ElementProperty& p : element.properties)
    add(std::to_string(p.property) + "=" + describe_value(p.value));
  for (const ElementTag& tag : element.tags)
    add("tag:" + escaped(tag.set) + ":" + escaped(tag.name) + "=" + escaped(tag.value));
  for (const ElementEnvironment& entry : element.environment)
    add("env:" + escaped(entry.name) + "=" + escaped(entry.value));
  return text;
}

ElementFormat format_of(int code_page, double su_per_mu = 10.0, double pu_per_su = 10.0) {
  ElementFormat format;
  format.su_per_mu = su_per_mu;
  format.pu_per_su = pu_per_su;
  format.code_page = find_code_page(code_page);
  return format;
}

struct TextCase {
  const char* text;      // -e text
  const char* expected;  // describe() of the element, or "error: " and the message
};

// Each form of name and value, and the errors, read with Windows-1252 and
// the default factors.
TEST(Element, ReadsNamesAndValuesAsAPenTableWritesThem) {
  const TextCase cases[] = {
      {"", ""},
      {"level=23 cellname=MH", "26=23 8=s:MH"},
      // Names: whole, a leading part the language accepts, any case.
      {"lev=23", "26=23"},
      {"LEVEL=23", "26=23"},
      {"  level = 23  cellname =MH ", "26=23 8=s:MH"},
      {"le=1", "26=1"},
      // Ints: a sign, a named constant where an int is read.
      {"level=-5", "26=-5"},
      {"level=+5", "26=5"},
      {"type=line", "53=3"},
      {"type=LINE_STRING", "53=4"},
      {"locked=true", "27=1"},
      {"level=2147483647", "26=2147483647"},
      // Reals: an int is fine where a real is read.
      {"angle=2.5", "0=r:2.5"},
      {"angle=2", "0=r:2"},
      {"angle=.5", "0=r:0.5"},
      {"angle=3.", "0=r:3"},
      {"angle=-1.5", "0=r:-1.5"},
      {"angle=1e2", "0=r:100"},
      // Working units, and a plain number of master units.
      {"width=1:5:0", "58=wu:150"},
      {"width=1:", "58=wu:100"},
      {"width=:2", "58=wu:20"},
      {"width=::7", "58=wu:7"},
      {"width=1.5:2.5:3", "58=wu:178"},
      {"width=2", "58=wu:200"},
      {"width=1.5", "58=wu:150"},
      {"width=-1:5", "58=wu:-150"},
      {"width=99999999:", "58=wu:2147483647"},
      // Strings: quoted (either quote, blanks inside, octal escapes) or plain.
      {"cellname='Main St'", "8=s:Main St"},
      {"cellname=\"it's\"", "8=s:it's"},
      {"cellname='\\101B'", "8=s:AB"},
      {"cellname='a\\0b'", "8=s:a"},
      {"cellname='a\\qb'", "8=s:a\\qb"},
      {"cellname='\\337'", "8=s:\\xDF"},
      {"cellname=''", "8=s:"},
      {"cellname=", "8=s:"},
      {"cellname=caf\u00E9", "8=s:caf\\xE9"},
      {"cellname='\u20AC 5'", "8=s:\\x80 5"},
      {"date=2024-01-31 time=12:00 username=ann plot_name=draft", "14=s:2024-01-31 50=s:12:00 54=s:ann 136=s:draft"},
      // The last of two values counts, in the machine; both are kept here.
      {"level=1 level=2", "26=1 26=2"},
      // Tags and environment values.
      {"tag:roads:surface=gravel", "tag:roads:surface=gravel"},
      {"tag:roads:surface='two words'", "tag:roads:surface=two words"},
      {"TAG:r:s=1", "tag:r:s=1"},
      {"tag:r:caf\u00E9=x", "tag:r:caf\\xE9=x"},
      {"env:PLOT_MODE=draft", "env:PLOT_MODE=draft"},
      {"env:A=", "env:A="},
      // Errors.
      {"lvl=1", "error: no variable is called \"lvl\""},
      {"l=1", "error: no variable is called \"l\""},
      {"=1", "error: no variable is called \"\""},
      {"level", "error: \"level\" has no =VALUE"},
      {"level 23", "error: \"level\" has no =VALUE"},
      {"aperture=1", "error: aperture cannot be read, so an element cannot give it"},
      {"tag_character=x", "error: tag_character is read from the element's tags: give tag:SET:NAME=VALUE"},
      {"tag_integer=1", "error: tag_integer is read from the element's tags: give tag:SET:NAME=VALUE"},
      {"envr_value=x", "error: envr_value is read from the element's environment: give env:NAME=VALUE"},
      {"envr_variable=x", "error: envr_variable cannot be read, so an element cannot give it"},
      {"level=x", "error: level takes an int, not \"x\""},
      {"level=2.5", "error: level takes an int, not \"2.5\""},
      {"level=", "error: level takes an int, not \"\""},
      {"level=2147483648", "error: level takes an int, not \"2147483648\" (beyond the 32-bit range)"},
      {"level=1:", "error: level takes an int, not \"1:\""},
      {"level='1'", "error: level takes an int, not \"'1'\""},
      {"angle=nan", "error: angle takes a real, not \"nan\""},
      {"angle=inf", "error: angle takes a real, not \"inf\""},
      {"angle=1e999", "error: angle takes a real, not \"1e999\""},
      {"angle=line", "error: angle takes a real, not \"line\""},
      {"width=1:2:3:4", "error: width takes a wu, not \"1:2:3:4\" (working units are written 1:5:0, or a number of master units)"},
      {"width=1:2:3.5", "error: width takes a wu, not \"1:2:3.5\" (working units are written 1:5:0, or a number of master units)"},
      {"width=1:-2", "error: width takes a wu, not \"1:-2\" (working units are written 1:5:0, or a number of master units)"},
      {"width=x", "error: width takes a wu, not \"x\" (working units are written 1:5:0, or a number of master units)"},
      {"cellname='MH", "error: cellname: the string 'MH has no closing quote"},
      {"cellname='M'H", "error: a blank must follow the value of cellname"},
      {"cellname='\\400'", "error: cellname: the escape \\400 is past the byte 377"},
      {"cellname=\u0416", "error: cellname: U+0416 is not in code page 1252"},
      {"cellname=\xE9", "error: cellname: the text is no UTF-8 at its byte 1"},
      {"tag:roads=x", "error: a tag is written tag:SET:NAME=VALUE, not \"tag:roads\""},
      {"tag::x=1", "error: a tag is written tag:SET:NAME=VALUE, not \"tag::x\""},
      {"tag:a:=1", "error: a tag is written tag:SET:NAME=VALUE, not \"tag:a:\""},
      {"tag:a:b='x", "error: tag:a:b: the string 'x has no closing quote"},
      {"env:=1", "error: an environment value is written env:NAME=VALUE, not \"env:\""},
      {"env:A=\u0416", "error: env:A: U+0416 is not in code page 1252"},
  };
  for (const TextCase& c : cases) {
    Element element;
    std::string error;
    bool ok = parse_element_text(c.text, format_of(1252), &element, &error);
    EXPECT_EQ(ok ? describe(element) : "error: " + error, c.expected) << c.text;
  }
}

TEST(Element, ReadsWorkingUnitsAndStringsByTheTablesFactorsAndCodePage) {
  struct FormatCase {
    ElementFormat format;
    const char* text;
    const char* expected;
  };
  const FormatCase cases[] = {
      {format_of(1252, 12.0, 100.0), "width=1:5:3", "58=wu:1703"},
      {format_of(1252, 12.0, 100.0), "width=2", "58=wu:2400"},
      {format_of(1252, 0.5, 3.0), "width=1.5:1", "58=wu:5"},
      {format_of(1251, 10.0, 10.0), "cellname=\u0416 tag:\u0416:b=\u0416", "8=s:\\xC6 tag:\\xC6:b=\\xC6"},
      {format_of(437, 10.0, 10.0), "cellname=\u2591", "8=s:\\xB0"},
  };
  for (const FormatCase& c : cases) {
    Element element;
    std::string error;
    ASSERT_TRUE(parse_element_text(c.text, c.format, &element, &error)) << c.text << ": " << error;
    EXPECT_EQ(describe(element), c.expected) << c.text;
  }
}

struct CsvCase {
  const char* csv;       // the file
  const char* expected;  // "line: element" per row, separated by " | ", or "error: " and the message
};

TEST(Element, ReadsCsvRowsUnderAHeaderOfNames) {
  const CsvCase cases[] = {
      {"level,cellname\n23,MH\n5,'Main St'\n", "2: 26=23 8=s:MH | 3: 26=5 8=s:Main St"},
      // CRLF, no final line end, quoted fields with commas, quotes and line ends.
      {"level,cellname\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"", "2: 26=1 8=s:a,b | 3: 26=2 8=s:say \"hi\""},
      {"cellname,level\n\"two\nlines\",1\n3,4\n", "2: 8=s:two\\x0Alines 26=1 | 4: 8=s:3 26=4"},
      // An empty field gives no value; an empty line no row; blanks around values go.
      {"level,cellname\n,MH\n\n 7 , x y \n", "2: 8=s:MH | 4: 26=7 8=s:x y"},
      {"tag:roads:surface,env:MODE\ngravel,draft\n", "2: tag:roads:surface=gravel env:MODE=draft"},
      {"lev\n1\n", "2: 26=1"},
      {"\xEF\xBB\xBFlevel\n1\n", "2: 26=1"},  // a byte-order mark goes
      {"level\n", ""},
      // Errors name the line, and the column of a value.
      {"lvl,cellname\n1,a\n", "error: line 1, column 1: no variable is called \"lvl\""},
      {"level,aperture\n", "error: line 1, column 2: aperture cannot be read, so an element cannot give it"},
      {"level,\n", "error: line 1: column 2 of the header has no name"},
      {"level,cellname\n1,a\nx,b\n", "error: line 3, column 1 (level): level takes an int, not \"x\""},
      {"level,cellname\n1\n", "error: line 2: the row has 1 fields and the header 2"},
      {"level,cellname\n1,a,b\n", "error: line 2: the row has 3 fields and the header 2"},
      {"level,cellname\n1,\"ab\n", "error: the quoted field that starts on line 2 has no closing quote"},
      {"level,cellname\n1,\"ab\"c\n", "error: line 2: text follows a quoted field"},
      {"level,cellname\n1,a\"b\n", "error: line 2: a quote inside a field that is not quoted"},
  };
  for (const CsvCase& c : cases) {
    std::vector<CsvElement> rows;
    std::string error;
    std::string got;
    if (!parse_element_csv(c.csv, format_of(1252), &rows, &error)) {
      got = "error: " + error;
    } else {
      for (const CsvElement& row : rows)
        got += (got.empty() ? "" : " | ") + std::to_string(row.line) + ": " + describe(row.element);
    }
    EXPECT_EQ(got, c.expected) << c.csv;
  }
}

// Every variable an element can give takes a value of its read type under
// its read property number.
TEST(Element, EveryReadableVariableTakesAValueOfItsReadType) {
  const char* values[] = {"1", "1.5", "1:", "x", "(1, 2)"};
  for (std::int32_t variable = 0; variable < kVariableCount; ++variable) {
    std::string name = var_name(variable);
    std::int32_t type = var_read_type(variable);
    if (find_variable(name) != variable)
      continue;  // a row that no word names, in a table or an element
    Element element;
    std::string error;
    bool ok = add_element_value(name, type >= 0 ? values[type] : "1", format_of(1252), &element, &error);
    bool derived = name.starts_with("tag_") || name.starts_with("envr_");
    if (type < 0 || derived) {
      EXPECT_FALSE(ok) << name;
      continue;
    }
    ASSERT_TRUE(ok) << name << ": " << error;
    ASSERT_EQ(element.properties.size(), 1u);
    EXPECT_EQ(element.properties[0].property, var_read_id(variable)) << name;
    EXPECT_EQ(element.properties[0].value.type, type) << name;
  }
}

}  // namespace
