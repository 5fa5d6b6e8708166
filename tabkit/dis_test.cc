#include "tabkit/dis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/runtime_test_support.h"

namespace {

class Dis : public runtime_test::CompiledTest {
 protected:
  // What dis prints for the compiled file of text, read in code_page.
  std::string dis(std::string_view text, int code_page = kDefaultCodePage) {
    return disassemble(load(text), *find_code_page(code_page));
  }

  // Runs "tabkit dis" with words after the subcommand.
  int run_dis_on(std::vector<std::string> words, std::string* out, std::string* err) {
    words.insert(words.begin(), {"tabkit", "dis"});
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    return run_tabkit(static_cast<int>(argv.size()), argv.data(), out, err);
  }

  // Writes bytes to the file name in the test's folder and returns its path.
  std::string write_file(const char* name, const std::string& bytes) {
    std::string file = path(name);
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fclose(stream);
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
            "0\tpush_v_i\t26\t(level)\n"
            "2\tpush_i\t5\n"
            "4\teq_i\n"
            "6\tjz\t12\n"
            "8\tpush_i\t1\n"
            "10\tassign_i\t55\t(weight)\n"
            "12\tpush_s\t0 0\t'red'\n"
            "16\tassign_s\t12\t(color)\n"
            "18\tpush_a\t1 0\t(1.500000, 0.500000)\n"
            "22\tassign_a\t47\t(style)\n"
            "24\tpush_wu\t123\n"
            "26\tpush_r\t1.500000\n"
            "30\tcvt_r_wu\n"
            "32\tadd_wu\n"
            "34\tassign_wu\t44\t(size)\n"
            "36\thalt\n"
            "38\tend\n");
}

// A string of a table, the code page it is read in and how dis shows it.
struct TextCase {
  const char* literal;
  int code_page;
  const char* shown;
};

TEST_F(Dis, DecodesTextsFromTheCodePageAndEscapesControls) {
  const TextCase cases[] = {
      {"'caf\xE9'", 1252, "'caf\u00E9'"},
      {"'caf\xE9'", 1251, "'caf\u0439'"},
      {"'\x80'", 1252, "'\u20AC'"},
      {"'\x81'", 1252, "'\u0081'"},
      {"'a\\001b'", 1252, "'a\\001b'"},
      {"'tab\\011x'", 1252, "'tab\\011x'"},
  };
  for (const TextCase& c : cases) {
    std::string text = dis(std::string("color = ") + c.literal + "\n", c.code_page);
    EXPECT_NE(text.find(std::string("\t0\t") + c.shown + "\n"), std::string::npos)
        << c.literal << " in " << c.code_page << ":\n" << text;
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
