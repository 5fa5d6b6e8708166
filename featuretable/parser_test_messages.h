#ifndef TABVET_FEATURETABLE_PARSER_TEST_MESSAGES_H_
#define TABVET_FEATURETABLE_PARSER_TEST_MESSAGES_H_

// A fixture for the line parsers' tests: it opens a small catalog of the
// reader's facility whose templates print their arguments joined by '|', so a
// test sees each message as "0de48022 7|colour|comparison", and collects them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "featuretable/line_reader.h"
#include "messages/messages.h"
#include "messages/test_catalog.h"

namespace parser_test {

// Facility code of the reader's messages as catalogs store it.
constexpr std::uint16_t kReaderFacility = 0x5E4;

// Line number the fixture sets before each case, so messages name it.
constexpr std::uint32_t kCaseLine = 7;

struct ParserTest : testing::Test {
  static inline std::vector<std::string> seen;  // delivered messages, oldest first

  static void collect(std::uint32_t number, char* text, std::intptr_t) {
    char id[16];
    std::snprintf(id, sizeof id, "%08x ", static_cast<unsigned>(number));
    seen.push_back(id + std::string(text));
  }

  void SetUp() override {
    message_lock_init();
    seen.clear();
    const std::string path = test_catalog::write(
        "reader_messages.msg",
        test_catalog::build(kReaderFacility, {{0x0DE48022, "$1|$2|$3"},
                                              {0x0DE4802A, "$1|$2"},
                                              {0x0DE48042, "$1|$2"},
                                              {0x0DE48052, "$1|$2|$3"},
                                              {0x0DE4805A, "$1|$2|$3"},
                                              {0x0DE48062, "$1|$2"},
                                              {0x0DE4806A, "$1|$2"},
                                              {0x0DE48070, "$1|$2|$3"},
                                              {0x0DE4808A, "$1"},
                                              {0x0DE480DA, "alone"}}));
    ASSERT_EQ(kMsgOk, open_message_file(path.c_str()));
    set_output_callback(collect, 0);
    reset_line_reader(kCaseLine);
  }

  void TearDown() override {
    set_output_callback(nullptr, 0);
    EXPECT_EQ(kMsgOk, release_message_context());
    message_lock_term();
  }

  /// The messages delivered since the last call, joined by "; ".
  static std::string messages() {
    std::string all;
    for (const std::string& text : seen) all += (all.empty() ? "" : "; ") + text;
    seen.clear();
    return all;
  }
};

}  // namespace parser_test

#endif  // TABVET_FEATURETABLE_PARSER_TEST_MESSAGES_H_
