// Fuzzes the message catalog reader and the formatter: the bytes are a
// catalog file. Every number the file's own entries name is printed, and the
// compiler's numbers besides, with each argument form the program uses, so a
// hostile template meets every description.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "messages/catalog.h"
#include "messages/messages.h"

namespace {

constexpr std::size_t kCountOffset = 16;
constexpr std::size_t kFirstEntryOffset = 20;
constexpr std::size_t kEntrySize = 12;
constexpr std::uint32_t kMaxEntriesTried = 16;
// A few compiler numbers: the first and last entries and ones past the end.
constexpr std::uint32_t kFixedNumbers[] = {0x0DF28009, 0x0DF28010, 0x0DF28074, 0x0DF28174,
                                           0x0DF2817C, 0x0DF2FFF8, 0x0DF20000};

std::uint32_t read_u32(const std::uint8_t* data) {
  return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

int check(int result) {
  // print_message returns 0, a delivery failure, -8 (not found) or -1.
  if (result > 0 || result < -11)
    std::abort();
  return result;
}

void print_all_forms(std::uint32_t number) {
  check(print_message(number, nullptr));
  check(print_message(number, "%s", "a string argument"));
  check(print_message(number, "%d", 42));
  check(print_message(number, "%d%s", 7, "foo"));
  check(print_message(number, "%lf%s", 1.5, "bar"));
  check(print_message(number, "%s", static_cast<const char*>(nullptr)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_messages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz_path("ptmsg.msg");
  fuzz_write_file(path, data, size);
  if (open_message_file(path.c_str()) != 0) {
    release_message_context();
    return 0;
  }
  fuzz_install_sink();

  for (std::uint32_t number : kFixedNumbers)
    print_all_forms(number);
  if (size >= kCountOffset + 4) {
    std::uint32_t count = read_u32(data + kCountOffset) & 0xFFFF;
    if (count > kMaxEntriesTried)
      count = kMaxEntriesTried;
    for (std::uint32_t n = 1; n <= count; ++n) {
      std::size_t at = kFirstEntryOffset + kEntrySize * n;
      if (at + 4 > size)
        break;
      print_all_forms(read_u32(data + at));
    }
  }

  // The set's own lookup with small buffers: the text must stay inside them.
  CatalogSet* set = nullptr;
  if (create_catalog_set(1, &set) == 0) {
    std::wstring wide(path.begin(), path.end());
    if (add_catalog(set, wide.c_str()) == 0) {
      for (int room : {1, 2, 8, kCatalogTextSize}) {
        std::wstring text(static_cast<std::size_t>(room), L'\0');
        for (std::uint32_t number : kFixedNumbers) {
          if (find_message(set, number, text.data(), room) == 0 &&
              std::wcslen(text.c_str()) >= static_cast<std::size_t>(room))
            std::abort();
        }
      }
    }
    destroy_catalog_set(set);
  }

  if (close_message_file(path.c_str()) != 0)
    std::abort();
  return 0;
}
