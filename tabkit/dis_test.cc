#include "tabkit/dis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/runtime_test_support.h"
#include "tabkit/tabkit_test_support.h"

namespace {

class Dis : public runtime_test::CompiledTest {
 protected:
  // What dis prints for the compiled file of text, read in code_page.
  std::string dis(std::string_view text, int code_page = kDefaultCodePage) {
    return disassemble(load(text), *find_code_page(code_page));
  }

  // Runs "tabkit dis" with words after the subcommand.
  int run_dis_on(std::vector<std::string> words, std::string* out, std::string* err) {
    words.insert(words.begin(), "dis");
    return tabkit_test::run_words(std::move(words), out, err);
  }

  // Writes bytes to the file name in the test's folder and returns its path.
  std::string write_file(const char* name, const std::string& bytes) {
    std::string file = path(name);
    tabkit_test::write_file(file, bytes);
    return file;
  }
};

TEST_F(Dis, PrintsTheRecordsPoolsAndCode) {
  EXPECT_EQ(dis("if (level .eq. 5) then\n"
                "    weight = 1\n"
                "endif\n"
                "color = 'red'\n"
                "style = (1.5, 0.5)\n"
                "size = 1:2:3 + 1.5\n"),
            "title\t'Maren Resym File'\n"
            "version\t'07.00.00.00'\n"
            "priority\t0\n"
            "units\t0\n"
            "su_per_mu\t10.000000\n"
            "pu_per_su\t10.000000\n"
            "string pool 0, 1 string\n"
            "\t0\t'red'\n"
            "string pool 1, 0 strings\n"
            "string pool 2, 0 strings\n"
            "string pool 3, 0 strings\n"
            "series pool 0, 0 series\n"
            "series pool 1, 1 series\n"
            "\t0\t(1.500000, 0.500000)\n"
            "code at offset 265, 17 instructions\n"
            "\tpush_v_i\t26\t(level)\n"
            "\tpush_i\t\t5\n"
            "\teq_i\n"
            "\tjz\t\tlabel0\n"
            "\tpush_i\t\t1\n"
            "\tassign_i\t55\t(weight)\n"
            "label0:\n"
            "\tpush_s\t\t0 0\t(red)\n"
            "\tassign_s\t12\t(color)\n"
            "\tpush_a\t\t1 0\n"
            "\tassign_a\t47\t(style)\n"
            "\tpush_wu\t\t123\n"
            "\tpush_r\t\t1.500000\n"
            "\tcvt_r_wu\n"
            "\tadd_wu\n"
            "\tassign_wu\t44\t(size)\n"
            "\thalt\n"
            "\tend\n");
}

// The code part of what dis prints for text: the lines after "code at".
std::string code_of(const std::string& text) {
  std::size_t start = text.find("code at offset ");
  std::size_t line_end = text.find('\n', start);
  return start == std::string::npos || line_end == std::string::npos ? "" : text.substr(line_end + 1);
}

// A table and the code dis lists for it.
struct CodeCase {
  const char* table;
  const char* code;
};

TEST_F(Dis, NumbersLabelsByAddressAndGivesTheJumpsOfAnIfWithElseOneTab) {
  const CodeCase cases[] = {
      // The jumps of an if with else have one tab, those of a plain if two.
      {"if (level .eq. 1) then\n  weight = 1\nelse\n  stop\nendif\n"
       "if (level .eq. 2) then\n  stop\nendif\n",
       "\tpush_v_i\t26\t(level)\n\tpush_i\t\t1\n\teq_i\n\tjz\tlabel0\n"
       "\tpush_i\t\t1\n\tassign_i\t55\t(weight)\n\tjmp\tlabel1\n"
       "label0:\n\thalt\n"
       "label1:\n\tpush_v_i\t26\t(level)\n\tpush_i\t\t2\n\teq_i\n\tjz\t\tlabel2\n\thalt\n"
       "label2:\n\thalt\n\tend\n"},
      // An if ending a then part shares its target with the jmp after it:
      // the jmp pairs with the if with else's own jz, whose target follows
      // it. A case's test and the jmp ending its body have two tabs; the
      // named constant mm lists as its number.
      {"if (level .eq. 1) then\n"
       "  if (level .eq. 2) then\n    weight = 1\n  endif\n"
       "else\n"
       "  switch (level)\n  case 3 ?\n    weight = mm\n  case 4-6 ?\n    weight = 4\n"
       "  default ?\n    weight = 5\n  endswitch\n"
       "endif\n",
       "\tpush_v_i\t26\t(level)\n\tpush_i\t\t1\n\teq_i\n\tjz\tlabel1\n"
       "\tpush_v_i\t26\t(level)\n\tpush_i\t\t2\n\teq_i\n\tjz\t\tlabel0\n"
       "\tpush_i\t\t1\n\tassign_i\t55\t(weight)\n"
       "label0:\n\tjmp\tlabel5\n"
       "label1:\n\tpush_v_i\t26\t(level)\n\tdup\n\tpush_i\t\t3\n\teq_i\n\tjz\t\tlabel2\n"
       "\tpush_i\t\t2\n\tassign_i\t55\t(weight)\n\tjmp\t\tlabel4\n"
       "label2:\n\tdup\n\trange_i\n\tpush_i\t\t4\n\tpush_i\t\t6\n\tjz\t\tlabel3\n"
       "\tpush_i\t\t4\n\tassign_i\t55\t(weight)\n\tjmp\t\tlabel4\n"
       "label3:\n\tpush_i\t\t5\n\tassign_i\t55\t(weight)\n\tjmp\t\tlabel4\n"
       "label4:\n\tpop\n"
       "label5:\n\thalt\n\tend\n"},
      // Strings join with the string suffix; texts show decoded, with
      // backslashes and control bytes escaped and quotes as they are.
      {"characters = \"it's\" + 'C:\\dir\\011'\n",
       "\tpush_s\t\t0 0\t(it's)\n\tpush_s\t\t0 1\t(C:\\134dir\\011)\n\tcat_s\n"
       "\tassign_s\t9\t(characters)\n\thalt\n\tend\n"},
  };
  for (const CodeCase& c : cases)
    EXPECT_EQ(code_of(dis(c.table)), c.code) << c.table;
}

// A string of a table, the code page it is read in and how dis shows it.
struct TextCase {
  const char* literal;
  int code_page;
  const char* shown;
};

TEST_F(Dis, DecodesTextsFromTheCodePageAndEscapesControlsAndBackslashes) {
  const TextCase cases[] = {
      {"'caf\xE9'", 1252, "'caf\u00E9'"},
      {"'caf\xE9'", 1251, "'caf\u0439'"},
      {"'\x80'", 1252, "'\u20AC'"},
      {"'\x81'", 1252, "'\u0081'"},
      {"'a\\001b'", 1252, "'a\\001b'"},
      {"'tab\\011x'", 1252, "'tab\\011x'"},
      {"'C:\\dir'", 1252, "'C:\\134dir'"},
  };
  for (const TextCase& c : cases) {
    std::string text = dis(std::string("color = ") + c.literal + "\n", c.code_page);
    std::string shown = c.shown;
    EXPECT_NE(text.find("\t0\t" + shown + "\n"), std::string::npos)
        << c.literal << " in " << c.code_page << ":\n" << text;
    // The code line shows the same text in parentheses.
    std::string in_code = "\t0 0\t(" + shown.substr(1, shown.size() - 2) + ")\n";
    EXPECT_NE(text.find(in_code), std::string::npos) << c.literal << " in " << c.code_page << ":\n" << text;
  }
}

TEST_F(Dis, ReadsAFileAndHonoursTheCodePageOption) {
  std::string file = write_file("t.ptc", compile("color = '\xC0'\n"));
  std::string out, err;
  EXPECT_EQ(run_dis_on({"--codepage", "1251", file}, &out, &err), kStatusSuccess);
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, dis("color = '\xC0'\n", 1251));
  EXPECT_NE(out.find("'\u0410'"), std::string::npos) << out;
}

TEST_F(Dis, RefusesADamagedFileWithOneLineNamingTheOffset) {
  std::string bytes = compile("weight = 3\n");
  std::string file = write_file("cut.ptc", bytes.substr(0, bytes.size() - 12));
  std::string out, err;
  EXPECT_EQ(run_dis_on({file}, &out, &err), kStatusUsage);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("tabkit dis: " + file + ": offset ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// The words after "dis" and the start of what is printed on standard error.
struct UsageCase {
  std::vector<std::string> words;
  std::string err_start;
};

TEST_F(Dis, UsageErrorsAndUnreadableFilesEndWithStatus2) {
  std::string missing = path("missing.ptc");
  const UsageCase cases[] = {
      {{}, "tabkit dis: expected one compiled table\nusage: tabkit dis"},
      {{"a.ptc", "b.ptc"}, "tabkit dis: expected one compiled table\n"},
      {{"--verbose"}, "tabkit dis: unknown option \"--verbose\"\n"},
      {{"--codepage", "1", "a.ptc"}, "tabkit dis: unknown code page \"1\"; known: 437,"},
      {{missing}, "tabkit dis: " + missing + ": cannot open it: "},
  };
  for (const UsageCase& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_dis_on(c.words, &out, &err), kStatusUsage) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind(c.err_start, 0), 0u) << err;
  }
}

}  // namespace
