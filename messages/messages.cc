#include "messages/messages.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <string_view>

#include "messages/catalog.h"
#include "messages/list.h"
#include "platform/codepage.h"
#include "platform/lock.h"
#include "platform/path.h"

namespace {

// Limits of the texts on their way from template to delivery.
constexpr std::size_t kMaxFormatted = 1015;    // wide characters a formatted template yields
constexpr std::size_t kNarrowTextSize = 2048;  // bytes of a delivered text, with its NUL
constexpr int kRecordTextSize = 1024;          // wide characters of a queued text, with its NUL
constexpr int kMaxPosition = 9;                // "$1" .. "$9"
constexpr char kInvalidIdFormat[] = "Invalid message ID [%08lx]";
constexpr std::size_t kInvalidIdSize = 64;     // room for the text above and eight digits

// make_path's limits: a name plus its extension must stay below this many
// characters, and a cut name keeps at most the second.
constexpr std::size_t kMakePathNameLimit = 522;
constexpr std::size_t kMakePathMaxName = 519;
constexpr int kMakePathCut = 100;

struct MessageRecord {
  std::uint32_t number;           // the message number
  wchar_t text[kRecordTextSize];  // the text, NUL-terminated, cut to 1023 characters
};

// Bytes of a record whose text holds length characters: the queue keeps only
// the text's characters and its NUL, not the whole array.
std::size_t record_size(std::size_t length) {
  return offsetof(MessageRecord, text) + (length + 1) * sizeof(wchar_t);
}

struct MessageContext {
  CatalogSet* catalogs;         // the open catalog files, with keep-open
  List* queue;                  // MessageRecords not yet delivered, head first
  std::int32_t open_count;      // catalogs opened through open_message_file and not closed
  std::int32_t pass_through;    // 1: deliver at once; 0: only queue
  MessageCallback callback;     // receives each delivered text; null: standard error
  std::intptr_t callback_context;  // handed to callback unchanged
};

struct MessageState {
  PlatformLock* lock;           // the process-wide lock; null until first needed
  int lock_references;          // message_lock_init calls not yet matched by a term
  MessageContext* context;      // created by the first operation, released by the last close
};

MessageState state;

// Holds the lock for one operation.
struct LockHold {
  LockHold() { message_lock_enter(); }
  ~LockHold() { message_lock_leave(); }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
};

// Creates the context when there is none. Returns 0 or kMsgNoContext.
int ensure_context() {
  if (state.context != nullptr)
    return kMsgOk;
  auto* context = static_cast<MessageContext*>(std::calloc(1, sizeof(MessageContext)));
  if (context == nullptr)
    return kMsgNoContext;
  context->pass_through = 1;
  if (create_catalog_set(1, &context->catalogs) != kCatalogOk) {
    std::free(context);
    return kMsgNoContext;
  }
  context->queue = list_create();
  if (context->queue == nullptr) {
    destroy_catalog_set(context->catalogs);
    std::free(context);
    return kMsgNoContext;
  }
  state.context = context;
  return kMsgOk;
}

// Releases the context: the queue (with any undelivered message), the catalogs
// and the settings. Returns 0, or kMsgQueueDamaged when the queue's tag is wrong.
int release_context() {
  MessageContext* context = state.context;
  if (context == nullptr)
    return kMsgOk;
  int result = list_destroy(context->queue) == kListOk ? kMsgOk : kMsgQueueDamaged;
  destroy_catalog_set(context->catalogs);
  std::free(context);
  state.context = nullptr;
  return result;
}

// The queue's ordering in pass-through mode: a new message goes to the head.
int before_everything(const void*, const void*, void*) {
  return -1;
}

// Appends as much of text as fits in limit characters.
template <typename Text>
void append_limited(Text* out, std::basic_string_view<typename Text::value_type> text,
                    std::size_t limit) {
  if (out->size() >= limit)
    return;
  out->append(text.substr(0, limit - out->size()));
}

// ---- Argument descriptions ----

// How a conversion's argument is read and handed to snprintf.
enum class ArgumentKind {
  kInt,        // int, printed as given ("%d", "%hx", "%c")
  kLong,       // int widened to long ("%ld", "%lx")
  kLongLong,   // int widened to long long ("%lld", "%zd", "%jd")
  kDouble,     // double ("%f", "%e", "%g" and their kin)
  kText,       // const char* ("%s"); null prints "(null)"
};

// One conversion of a description: the piece from its "%" up to the next "%".
struct Conversion {
  std::string format;    // the conversion rebuilt for snprintf: "%", flags, width, precision, length, letter
  std::string_view literal;  // the text after the conversion, up to the next "%"
  ArgumentKind kind;     // how the argument is read
  bool is_unsigned;      // o, u, x, X: widen through unsigned
  int int_value;         // the argument of an integer conversion
  double real_value;     // the argument of a floating conversion
  const char* text_value;  // the argument of a text conversion
};

// A description cut into its conversions, with their arguments read.
struct Arguments {
  std::string_view prefix;           // text before the first "%"
  Conversion conversions[kMaxPosition + 1];  // the first conversions (positions 1..)
  int count;                         // conversions in the description
  int usable;                        // leading conversions that parsed and took their argument
  std::wstring all;                  // "$*": the whole description formatted, every conversion
  bool all_ok;                       // every conversion parsed
};

constexpr std::string_view kFlagChars = "-+ #0'";
constexpr std::string_view kIntegerLetters = "diouxXc";
constexpr std::string_view kUnsignedLetters = "ouxX";
constexpr std::string_view kFloatLetters = "fFeEgGaA";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Parses one piece ("%" and what follows up to the next "%"). False when the
// piece holds no conversion this code can read an argument for ("%n", "%p",
// a "*" width, a piece that ends before its letter).
bool parse_conversion(std::string_view piece, Conversion* conversion) {
  std::size_t i = 1;
  std::size_t spec_start = i;
  while (i < piece.size() && kFlagChars.find(piece[i]) != std::string_view::npos)
    ++i;
  while (i < piece.size() && is_digit(piece[i]))
    ++i;
  if (i < piece.size() && piece[i] == '.') {
    ++i;
    while (i < piece.size() && is_digit(piece[i]))
      ++i;
  }
  std::string_view flags_width_precision = piece.substr(spec_start, i - spec_start);
  std::size_t length_start = i;
  while (i < piece.size() && std::string_view("hljztLq").find(piece[i]) != std::string_view::npos)
    ++i;
  std::string_view length = piece.substr(length_start, i - length_start);
  if (i >= piece.size())
    return false;
  char letter = piece[i];
  conversion->literal = piece.substr(i + 1);
  conversion->is_unsigned = kUnsignedLetters.find(letter) != std::string_view::npos;
  std::string_view length_out;
  if (letter == 's') {
    conversion->kind = ArgumentKind::kText;
  } else if (kFloatLetters.find(letter) != std::string_view::npos) {
    conversion->kind = ArgumentKind::kDouble;
  } else if (kIntegerLetters.find(letter) != std::string_view::npos) {
    if (letter == 'c' || length.empty() || length == "h" || length == "hh") {
      conversion->kind = ArgumentKind::kInt;
      if (letter != 'c')
        length_out = length;
    } else if (length == "l") {
      conversion->kind = ArgumentKind::kLong;
      length_out = "l";
    } else {
      conversion->kind = ArgumentKind::kLongLong;
      length_out = "ll";
    }
  } else {
    return false;
  }
  std::string format(1, '%');
  format.append(flags_width_precision).append(length_out).push_back(letter);
  conversion->format = std::move(format);
  return true;
}

// Formats a conversion with its argument, and its literal text, as wide text.
std::wstring format_conversion(const Conversion& c) {
  char buffer[kNarrowTextSize];
  int written = -1;
  unsigned int as_unsigned = static_cast<unsigned int>(c.int_value);
  switch (c.kind) {
    case ArgumentKind::kInt:
      written = std::snprintf(buffer, sizeof buffer, c.format.c_str(), c.int_value);
      break;
    case ArgumentKind::kLong:
      if (c.is_unsigned)
        written = std::snprintf(buffer, sizeof buffer, c.format.c_str(),
                                static_cast<unsigned long>(as_unsigned));
      else
        written = std::snprintf(buffer, sizeof buffer, c.format.c_str(),
                                static_cast<long>(c.int_value));
      break;
    case ArgumentKind::kLongLong:
      if (c.is_unsigned)
        written = std::snprintf(buffer, sizeof buffer, c.format.c_str(),
                                static_cast<unsigned long long>(as_unsigned));
      else
        written = std::snprintf(buffer, sizeof buffer, c.format.c_str(),
                                static_cast<long long>(c.int_value));
      break;
    case ArgumentKind::kDouble:
      written = std::snprintf(buffer, sizeof buffer, c.format.c_str(), c.real_value);
      break;
    case ArgumentKind::kText:
      written = std::snprintf(buffer, sizeof buffer, c.format.c_str(),
                              c.text_value != nullptr ? c.text_value : "(null)");
      break;
  }
  if (written < 0)
    buffer[0] = '\0';
  std::string narrow(buffer);
  append_limited(&narrow, c.literal, kNarrowTextSize - 1);
  return ansi_to_wide(narrow);
}

// Cuts description at every "%" and reads one argument per conversion, in
// order, by the conversion's own letter. Reading stops at the first piece
// that holds no readable conversion: the type of its argument is unknown.
void read_arguments(const char* description, std::va_list args, Arguments* out) {
  out->count = 0;
  out->usable = 0;
  out->all_ok = true;
  if (description == nullptr)
    return;
  std::string_view rest(description);
  std::size_t first = rest.find('%');
  out->prefix = rest.substr(0, first);
  append_limited(&out->all, std::wstring_view(ansi_to_wide(out->prefix)), kMaxFormatted);
  while (first != std::string_view::npos) {
    std::size_t next = rest.find('%', first + 1);
    std::string_view piece = rest.substr(first, next == std::string_view::npos ? next : next - first);
    first = next;
    Conversion conversion{};
    ++out->count;
    if (!out->all_ok || !parse_conversion(piece, &conversion)) {
      out->all_ok = false;
      continue;
    }
    switch (conversion.kind) {
      case ArgumentKind::kDouble:
        conversion.real_value = va_arg(args, double);
        break;
      case ArgumentKind::kText:
        conversion.text_value = va_arg(args, const char*);
        break;
      default:
        conversion.int_value = va_arg(args, int);
        break;
    }
    ++out->usable;
    std::wstring formatted = format_conversion(conversion);
    append_limited(&out->all, std::wstring_view(formatted), kMaxFormatted);
    if (out->count <= kMaxPosition)
      out->conversions[out->count] = std::move(conversion);
  }
}

// Substitutes the arguments into a template. Returns false when the template
// holds a "$" form it cannot fill.
bool format_template(const wchar_t* pattern, const Arguments& args, std::wstring* out) {
  for (const wchar_t* p = pattern; *p != L'\0'; ++p) {
    if (*p == L'\\') {
      // A backslash that ends the template ends the text too.
      if (p[1] == L'\0')
        break;
      ++p;
      wchar_t c = *p == L'n' ? L'\n' : *p == L't' ? L'\t' : *p;
      append_limited(out, std::wstring_view(&c, 1), kMaxFormatted);
      continue;
    }
    if (*p != L'$') {
      // Plain text up to the next form goes over in one piece.
      const wchar_t* end = p + 1;
      while (*end != L'\0' && *end != L'\\' && *end != L'$')
        ++end;
      append_limited(out, std::wstring_view(p, static_cast<std::size_t>(end - p)), kMaxFormatted);
      p = end - 1;
      continue;
    }
    wchar_t form = p[1];
    if (form == L'$') {
      append_limited(out, std::wstring_view(L"$"), kMaxFormatted);
    } else if (form == L'*') {
      if (!args.all_ok)
        return false;
      append_limited(out, std::wstring_view(args.all), kMaxFormatted);
    } else if (form >= L'0' && form <= L'9') {
      // The position is read over every digit that follows, so "$12" asks for
      // position 12 and fails; the form still spans two characters.
      int position = 0;
      for (const wchar_t* d = p + 1; *d >= L'0' && *d <= L'9' && position <= kMaxPosition; ++d)
        position = position * 10 + (*d - L'0');
      if (position < 1 || position > kMaxPosition)
        return false;
      if (position <= args.count) {
        if (position > args.usable)
          return false;
        std::wstring formatted = format_conversion(args.conversions[position]);
        append_limited(out, std::wstring_view(formatted), kMaxFormatted);
      }
    } else {
      return false;
    }
    ++p;
  }
  return true;
}

// Takes the head record off the queue and hands it to the callback or the
// standard error stream.
int deliver_head(MessageContext* context) {
  void* data = nullptr;
  int result = list_get(context->queue, 0, &data);
  if (result != kListOk)
    return result == kListEmpty ? kMsgQueueEmpty : kMsgFailed;
  // The record is copied and removed before delivery: the routine may print
  // or close catalogs itself, which changes the queue. It holds as many
  // characters as its text and the NUL.
  MessageRecord record;
  const auto* queued = static_cast<const MessageRecord*>(data);
  std::memcpy(&record.number, &queued->number, sizeof record.number);
  std::size_t length = std::wcslen(queued->text);
  std::wmemcpy(record.text, queued->text, length + 1);
  result = list_remove(context->queue, 0);
  if (result != kListOk)
    return result == kListEmpty ? kMsgQueueEmpty : kMsgFailed;

  std::string narrow = wide_to_ansi(record.text);
  if (narrow.size() > kNarrowTextSize - 1)
    narrow.resize(kNarrowTextSize - 1);
  if (context->callback != nullptr) {
    char text[kNarrowTextSize];
    std::memcpy(text, narrow.c_str(), narrow.size() + 1);
    context->callback(record.number, text, context->callback_context);
  } else {
    narrow += '\n';
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
    std::fflush(stderr);
  }
  return kMsgOk;
}

int print_text_locked(const char* text, std::uint32_t number) {
  if (ensure_context() != kMsgOk)
    return kMsgNoContext;
  MessageContext* context = state.context;
  MessageRecord record;
  record.number = number;
  std::wstring wide = ansi_to_wide(text != nullptr ? text : "");
  std::size_t kept = wide.size() < kRecordTextSize - 1 ? wide.size() : kRecordTextSize - 1;
  std::wmemcpy(record.text, wide.data(), kept);
  record.text[kept] = L'\0';
  int inserted = list_insert(context->queue, &record, static_cast<std::int32_t>(record_size(kept)),
                             context->pass_through ? before_everything : nullptr, nullptr);
  if (inserted != kListOk)
    return kMsgCannotQueue;
  if (!context->pass_through)
    return kMsgOk;
  return deliver_head(context);
}

// Decodes the multibyte character at *text in the current locale and moves past
// it; a byte that does not decode stands for itself. At the end gives 0.
wchar_t next_character(const char** text, std::mbstate_t* shift) {
  const char* at = *text;
  if (*at == '\0')
    return L'\0';
  // MB_CUR_MAX is a size_t here and an int in the Windows runtime.
  const std::size_t longest = static_cast<std::size_t>(MB_CUR_MAX);
  std::size_t available = 0;
  while (available < longest && at[available] != '\0')
    ++available;
  wchar_t c = 0;
  std::size_t used = std::mbrtowc(&c, at, available, shift);
  if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
    *shift = std::mbstate_t{};
    c = static_cast<wchar_t>(static_cast<unsigned char>(*at));
    used = 1;
  }
  *text = at + used;
  return c;
}

std::wstring to_wide_characters(const char* text) {
  std::wstring wide;
  std::mbstate_t shift{};
  for (wchar_t c = next_character(&text, &shift); c != L'\0'; c = next_character(&text, &shift))
    wide.push_back(c);
  return wide;
}

// -1, 0 or 1 by the order of the lower-case forms of a and b.
int compare_lower(wchar_t a, wchar_t b) {
  std::wint_t la = std::towlower(static_cast<std::wint_t>(a));
  std::wint_t lb = std::towlower(static_cast<std::wint_t>(b));
  return la == lb ? 0 : la < lb ? -1 : 1;
}

bool ends_with(const std::wstring& text, wchar_t c) {
  return !text.empty() && text.back() == c;
}

bool ends_in_separator(const std::wstring& text) {
  return !text.empty() && text.back() < 0x80 && is_path_separator(static_cast<char>(text.back()));
}

// Opens a catalog file by its wide path. Returns 0, -2, -3, -4, -5 or -1.
int open_message_file_w(const wchar_t* path) {
  LockHold hold;
  if (ensure_context() != kMsgOk)
    return kMsgNoContext;
  if (path == nullptr)
    return kMsgCannotOpenCatalog;
  switch (add_catalog(state.context->catalogs, path)) {
    case kCatalogOk:
      ++state.context->open_count;
      return kMsgOk;
    case kCatalogCannotOpen:
      return kMsgCannotOpenCatalog;
    case kCatalogBadMagic:
      return kMsgNotACatalog;
    case kCatalogSetFull:
      return kMsgTooManyCatalogs;
    default:
      return kMsgFailed;
  }
}

// Closes a catalog opened by its wide path; the last close releases the
// message context. Returns 0, -6, or the result of the release.
int close_message_file_w(const wchar_t* path) {
  LockHold hold;
  if (ensure_context() != kMsgOk)
    return kMsgNoContext;
  if (path == nullptr || remove_catalog(state.context->catalogs, path) != kCatalogOk)
    return kMsgCatalogNotOpen;
  if (--state.context->open_count <= 0)
    return release_context();
  return kMsgOk;
}

// print_message with the arguments in a va_list.
int vprint_message(std::uint32_t number, const char* description, std::va_list args) {
  LockHold hold;
  if (ensure_context() != kMsgOk)
    return kMsgNoContext;
  wchar_t pattern[kCatalogTextSize];
  if (find_message(state.context->catalogs, number, pattern, kCatalogTextSize) != kCatalogOk) {
    char text[kInvalidIdSize];
    std::snprintf(text, sizeof text, kInvalidIdFormat, static_cast<unsigned long>(number));
    print_text_locked(text, number);
    return kMsgNotFound;
  }
  Arguments arguments{};
  std::va_list copy;
  va_copy(copy, args);
  read_arguments(description, copy, &arguments);
  va_end(copy);
  std::wstring formatted;
  if (!format_template(pattern, arguments, &formatted))
    return kMsgFailed;
  std::string narrow = wide_to_ansi(formatted);
  if (narrow.size() > kNarrowTextSize - 1)
    narrow.resize(kNarrowTextSize - 1);
  return print_text_locked(narrow.c_str(), number);
}

}  // namespace

void message_lock_init() {
  if (state.lock == nullptr)
    state.lock = lock_create();
  ++state.lock_references;
}

void message_lock_term() {
  if (state.lock_references <= 0)
    return;
  if (--state.lock_references == 0) {
    lock_destroy(state.lock);
    state.lock = nullptr;
  }
}

void message_lock_enter() {
  // Services used before the driver's first reference still get a lock.
  if (state.lock == nullptr)
    state.lock = lock_create();
  if (state.lock != nullptr)
    lock_enter(state.lock);
}

void message_lock_leave() {
  if (state.lock != nullptr)
    lock_leave(state.lock);
}

int open_message_file(const char* path) {
  if (path == nullptr)
    return open_message_file_w(nullptr);
  return open_message_file_w(ansi_to_wide(path).c_str());
}

int close_message_file(const char* path) {
  if (path == nullptr)
    return close_message_file_w(nullptr);
  return close_message_file_w(ansi_to_wide(path).c_str());
}

int release_message_context() {
  LockHold hold;
  return release_context();
}

int print_message(std::uint32_t number, const char* description, ...) {
  std::va_list args;
  va_start(args, description);
  int result = vprint_message(number, description, args);
  va_end(args);
  return result;
}

int print_text(const char* text, std::uint32_t number) {
  LockHold hold;
  return print_text_locked(text, number);
}

void set_output_callback(MessageCallback callback, std::intptr_t context) {
  LockHold hold;
  if (ensure_context() != kMsgOk)
    return;
  state.context->callback = callback;
  state.context->callback_context = context;
}

int set_pass_through(int mode, int* previous) {
  LockHold hold;
  if (ensure_context() != kMsgOk)
    return kMsgNoContext;
  if (mode != 0 && mode != 1)
    return kMsgBadMode;
  if (previous != nullptr)
    *previous = state.context->pass_through;
  state.context->pass_through = mode;
  return kMsgOk;
}

int make_path(const char* drive, const char* directory, const char* name, const char* extension,
              const char* version, char* output) {
  auto given = [](const char* part) { return part != nullptr && *part != '\0'; };
  int result = kMsgOk;
  std::wstring path;
  if (given(drive)) {
    path += ansi_to_wide(drive);
    if (!ends_with(path, L':'))
      path += L':';
  }
  if (given(directory)) {
    path += ansi_to_wide(directory);
    if (given(name) && !ends_in_separator(path))
      path += static_cast<wchar_t>(kPathSeparator);
  }
  std::wstring wide_extension = given(extension) ? ansi_to_wide(extension) : std::wstring();
  if (given(name)) {
    std::wstring wide_name = ansi_to_wide(name);
    std::size_t extension_room = wide_extension.empty() ? 0
                                 : wide_extension[0] == L'.' ? wide_extension.size()
                                                             : wide_extension.size() + 1;
    if (wide_name.size() + extension_room >= kMakePathNameLimit) {
      std::size_t keep = extension_room < kMakePathNameLimit - 1
                             ? kMakePathNameLimit - 1 - extension_room
                             : 0;
      if (keep > kMakePathMaxName)
        keep = kMakePathMaxName;
      wide_name.resize(keep);
      result = kMakePathCut;
    }
    path += wide_name;
  }
  if (!wide_extension.empty()) {
    if (wide_extension[0] != L'.' && !ends_with(path, L'.'))
      path += L'.';
    path += wide_extension;
  }
  if (given(version)) {
    std::wstring wide_version = ansi_to_wide(version);
    if ((wide_version.empty() || wide_version[0] != L';') && !ends_with(path, L';'))
      path += L';';
    path += wide_version;
  }
  std::string narrow = wide_to_ansi(path);
  if (narrow.size() > kMakePathOutputSize - 1) {
    // A path that does not fit is cut like a long name, and said so.
    narrow.resize(kMakePathOutputSize - 1);
    result = kMakePathCut;
  }
  std::memcpy(output, narrow.c_str(), narrow.size() + 1);
  return result;
}

int compare_nocase(const char* a, const char* b) {
  const char* pa = a != nullptr ? a : "";
  const char* pb = b != nullptr ? b : "";
  std::mbstate_t shift_a{};
  std::mbstate_t shift_b{};
  for (;;) {
    wchar_t ca = next_character(&pa, &shift_a);
    wchar_t cb = next_character(&pb, &shift_b);
    int order = compare_lower(ca, cb);
    if (order != 0 || ca == L'\0')
      return order;
  }
}

int compare_nocase_n(const char* a, const char* b, int n) {
  std::wstring wa = to_wide_characters(a != nullptr ? a : "");
  std::wstring wb = to_wide_characters(b != nullptr ? b : "");
  for (int i = 0; i < n; ++i) {
    wchar_t ca = static_cast<std::size_t>(i) < wa.size() ? wa[i] : L'\0';
    wchar_t cb = static_cast<std::size_t>(i) < wb.size() ? wb[i] : L'\0';
    int order = compare_lower(ca, cb);
    if (order != 0 || ca == L'\0')
      return order;
  }
  return 0;
}
