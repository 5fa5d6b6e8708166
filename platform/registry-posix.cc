#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The hive is read afresh by every open: the program opens a handful of keys at
// start-up, and a fresh read means a test (or a user) can swap the file between
// lookups without any cache to invalidate.

namespace {

constexpr char kHiveVariable[] = "TABVET_REGISTRY";
constexpr char kHiveBesideProgram[] = "/../share/tabvet/tabvet.reg";
constexpr char kSelfExecutable[] = "/proc/self/exe";
constexpr char kHeaderLine[] = "Windows Registry Editor Version 5.00";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kMachineHive[] = "HKEY_LOCAL_MACHINE";
constexpr char kDefaultValueName = '@';  // @="..." sets the key's unnamed value
constexpr char kCommentStart = ';';
constexpr std::size_t kFirstLinkSize = 256;     // first guess at the executable's path length
constexpr std::size_t kLongestLinkSize = 65536;  // give up on paths longer than this
constexpr std::size_t kReadStep = 4096;  // bytes asked for at once past the size fstat gave
constexpr std::uint64_t kMaxHiveBytes = 1 << 20;  // the largest registry file read

struct RegistryValue {
  std::string name;   // value name as written (empty for the unnamed value)
  std::string data;   // string data with its escapes resolved
};

// What an open key handle points at: a snapshot of the key taken at open time.
struct OpenKey {
  std::vector<std::string> subkeys;  // names of the direct subkeys, in file order
  std::vector<RegistryValue> values;  // the key's string values; a later line wins
};

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Registry names compare without regard to case; only ASCII letters fold here,
// which covers every key the program looks up.
bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i]))
      return false;
  }
  return true;
}

// True when path starts with prefix (without regard to case).
bool starts_with_nocase(std::string_view path, std::string_view prefix) {
  return path.size() >= prefix.size() && equal_nocase(path.substr(0, prefix.size()), prefix);
}

// What the layer keeps between opens: only where the program lies, which the
// /proc link gives the same every time it is asked.
struct RegistryState {
  std::string program_directory;  // directory of the running program; empty when unknown
  bool directory_known;           // program_directory has been looked up
};

RegistryState state = {};

// The directory holding the running program, from the /proc link; empty when
// the link cannot be read.
std::string read_program_directory() {
  std::vector<char> buffer(kFirstLinkSize);
  for (;;) {
    ssize_t length = readlink(kSelfExecutable, buffer.data(), buffer.size());
    if (length < 0)
      return std::string();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      std::size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    if (buffer.size() >= kLongestLinkSize)
      return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// The program's directory, read from the link on the first call only: start-up
// opens two keys, and each open needs it.
const std::string& executable_directory() {
  if (!state.directory_known) {
    state.program_directory = read_program_directory();
    state.directory_known = true;
  }
  return state.program_directory;
}

std::string hive_path() {
  const char* named = std::getenv(kHiveVariable);
  if (named != nullptr && named[0] != '\0')
    return named;
  const std::string& directory = executable_directory();
  if (directory.empty())
    return std::string();
  return directory + kHiveBesideProgram;
}

// Reads a quoted string starting at text[*at] (the opening quote), resolving
// \\ and \" escapes. Leaves *at after the closing quote. False when the quote
// is missing, unterminated, or an escape is of another kind.
bool read_quoted(std::string_view text, std::size_t* at, std::string* out) {
  std::size_t i = *at;
  if (i >= text.size() || text[i] != '"')
    return false;
  out->clear();
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
        return false;
      ++i;
      c = text[i];
    }
    out->push_back(c);
  }
  return false;
}

// Parses a `"Name"="value"` or `@="value"` line. False for any other form
// (dword, hex and deletion values included): such lines are skipped.
bool parse_value_line(std::string_view line, RegistryValue* value) {
  std::size_t at = 0;
  if (line[0] == kDefaultValueName) {
    value->name.clear();
    at = 1;
  } else if (!read_quoted(line, &at, &value->name)) {
    return false;
  }
  if (at >= line.size() || line[at] != '=')
    return false;
  ++at;
  if (!read_quoted(line, &at, &value->data))
    return false;
  return line.find_first_not_of(" \t", at) == std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return std::string_view();
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Reads the whole file at path into contents: one buffer of the size fstat
// gives, read until the end. False when it cannot be opened or read, is no
// regular file (a FIFO would wait for a writer, /dev/zero never ends) or holds
// more than kMaxHiveBytes: a registry export of a few keys is far smaller.
bool read_file(const std::string& path, std::string* contents) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxHiveBytes) {
    ::close(fd);
    return false;
  }
  // One byte more than expected, so a file of that size ends without the
  // buffer growing.
  contents->resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    if (used == contents->size())
      contents->resize(used + kReadStep);
    ssize_t got = ::read(fd, contents->data() + used, contents->size() - used);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    used += static_cast<std::size_t>(got);
    if (used > kMaxHiveBytes) {  // it grew while we read it
      ok = false;
      break;
    }
  }
  ::close(fd);
  contents->resize(used);
  return ok;
}

// Collects subkey and values of the key whose full name (hive included) is
// wanted. False when the file cannot be read, lacks the header line, or holds
// no such key.
bool load_key(const std::string& path, const std::string& wanted, OpenKey* key) {
  std::string contents;
  if (!read_file(path, &contents))
    return false;

  std::string_view rest(contents);
  bool first = true;
  bool found = false;
  bool in_wanted = false;  // the value lines that follow belong to the wanted key
  std::string below = wanted + "\\";
  while (!rest.empty()) {
    // Lines end at '\n'; a last line without one still counts.
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (first) {
      first = false;
      if (line.substr(0, sizeof(kUtf8Bom) - 1) == kUtf8Bom)
        line.remove_prefix(sizeof(kUtf8Bom) - 1);
      if (trim(line) != kHeaderLine)
        return false;
      continue;
    }
    line = trim(line);
    if (line.empty() || line[0] == kCommentStart)
      continue;
    if (line[0] == '[') {
      in_wanted = false;
      if (line.size() < 3 || line.back() != ']')
        continue;
      std::string_view name = line.substr(1, line.size() - 2);
      if (equal_nocase(name, wanted)) {
        found = true;
        in_wanted = true;
      } else if (starts_with_nocase(name, below)) {
        found = true;
        std::string_view child = name.substr(below.size());
        child = child.substr(0, child.find('\\'));
        if (child.empty())
          continue;
        bool known = false;
        for (const std::string& subkey : key->subkeys)
          known = known || equal_nocase(subkey, child);
        if (!known)
          key->subkeys.emplace_back(child);
      }
      continue;
    }
    RegistryValue value;
    if (!in_wanted || !parse_value_line(line, &value))
      continue;
    bool replaced = false;
    for (RegistryValue& old : key->values) {
      if (equal_nocase(old.name, value.name)) {
        old.data = value.data;
        replaced = true;
      }
    }
    if (!replaced)
      key->values.push_back(std::move(value));
  }
  return found;
}

}  // namespace

int registry_open_key(const char* subkey, RegistryKey* key) {
  if (subkey == nullptr || key == nullptr)
    return kRegistryNotFound;
  std::string wanted = kMachineHive;
  if (subkey[0] != '\0')
    wanted = wanted + "\\" + subkey;
  std::string path = hive_path();
  if (path.empty())
    return kRegistryNotFound;
  OpenKey* open = new (std::nothrow) OpenKey;
  if (open == nullptr)
    return kRegistryNotFound;
  if (!load_key(path, wanted, open)) {
    delete open;
    return kRegistryNotFound;
  }
  *key = reinterpret_cast<RegistryKey>(open);
  return kRegistryOk;
}

int registry_enum_key(RegistryKey key, std::uint32_t index, char* name, std::uint32_t size) {
  const OpenKey* open = reinterpret_cast<const OpenKey*>(key);
  if (open == nullptr || index >= open->subkeys.size())
    return kRegistryNoMoreItems;
  const std::string& subkey = open->subkeys[index];
  if (name == nullptr || subkey.size() + 1 > size)
    return kRegistryMoreData;
  std::memcpy(name, subkey.c_str(), subkey.size() + 1);
  return kRegistryOk;
}

int registry_query_value(RegistryKey key, const char* name, char* data, std::uint32_t* size) {
  const OpenKey* open = reinterpret_cast<const OpenKey*>(key);
  if (open == nullptr || size == nullptr)
    return kRegistryNotFound;
  std::string wanted = name == nullptr ? std::string() : std::string(name);
  for (const RegistryValue& value : open->values) {
    if (!equal_nocase(value.name, wanted))
      continue;
    std::uint32_t needed = static_cast<std::uint32_t>(value.data.size() + 1);
    if (data == nullptr) {
      // Asking for the size alone succeeds, as it does on Windows.
      *size = needed;
      return kRegistryOk;
    }
    bool fits = needed <= *size;
    *size = needed;
    if (!fits)
      return kRegistryMoreData;
    std::memcpy(data, value.data.c_str(), needed);
    return kRegistryOk;
  }
  return kRegistryNotFound;
}

void registry_close_key(RegistryKey key) {
  delete reinterpret_cast<OpenKey*>(key);
}

void reset_registry_state() {
  state = RegistryState{};
}
