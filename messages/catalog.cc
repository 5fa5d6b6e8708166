#include "messages/catalog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"

namespace {

constexpr char kCatalogMagic[] = "KVT";
constexpr int kMagicSize = 3;
constexpr long kFacilityOffset = 4;
constexpr long kCountOffset = 16;
constexpr long kEntriesOffset = 20;
constexpr long kEntrySize = 12;
// A held catalog up to this size is kept in memory; a larger one is read at
// each lookup. Real catalogs hold a few kilobytes.
constexpr long kMaxCatalogImage = 1L << 20;
constexpr std::size_t kFirstImageSize = 4096;  // the image buffer's first size; it doubles

// The facility of a message number: the catalog it lives in.
constexpr std::uint16_t message_facility(std::uint32_t number) {
  return static_cast<std::uint16_t>((number >> 16) & 0x7FF);
}

// The entry number of a message number in its catalog, from 1 upward.
constexpr std::int32_t message_entry(std::uint32_t number) {
  return static_cast<std::int32_t>((number >> 3) & 0xFFF);
}

// Where a lookup reads the catalog's bytes: the held image, or the file.
struct CatalogSource {
  std::FILE* file;    // read from when image is null
  const char* image;  // the whole file, or null
  long image_size;    // bytes in image
};

// Opens a catalog file for binary reading by its wide path. Null on failure.
// open_message_file widens the program's narrow path through the ANSI code
// page, so narrowing it again gives that path back (UTF-8 on Windows), which
// open_file hands to the wide file calls.
std::FILE* open_catalog_file(const wchar_t* path) {
  try {
    std::string narrow = wide_to_ansi(path);
    std::FILE* file = open_file(narrow.c_str(), "rb");
    // Reads go straight into the caller's bytes: the image is read in large
    // pieces, and a lookup without one wants a few bytes at each place.
    if (file != nullptr)
      std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void close_current(CatalogSet* set) {
  if (set->current_file != nullptr)
    std::fclose(set->current_file);
  set->current_file = nullptr;
  set->current_slot = -1;
  std::free(set->current_image);
  set->current_image = nullptr;
  set->current_image_size = 0;
}

// Reads size bytes at offset; false when any of them lies past the end.
bool read_at(std::FILE* file, long offset, void* bytes, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, size, file) == size;
}

bool read_at(const CatalogSource& source, long offset, void* bytes, std::size_t size) {
  if (source.image == nullptr)
    return read_at(source.file, offset, bytes, size);
  if (offset < 0 || offset > source.image_size ||
      size > static_cast<std::size_t>(source.image_size - offset))
    return false;
  std::memcpy(bytes, source.image + offset, size);
  return true;
}

bool read_u16(const CatalogSource& file, long offset, std::uint16_t* value) {
  unsigned char b[2];
  if (!read_at(file, offset, b, sizeof(b)))
    return false;
  *value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool read_u32(const CatalogSource& file, long offset, std::uint32_t* value) {
  unsigned char b[4];
  if (!read_at(file, offset, b, sizeof(b)))
    return false;
  *value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

long file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0)
    return -1;
  return std::ftell(file);
}

long file_size(const CatalogSource& source) {
  return source.image != nullptr ? source.image_size : file_size(source.file);
}

// Reads a freshly opened file whole into a new buffer, *image, of *size
// bytes. Leaves *image null when the file is empty, larger than an image may
// be, cannot be read, or memory is short: lookups then read the file itself.
void read_image(std::FILE* file, char** image, long* size) {
  *image = nullptr;
  *size = 0;
  std::size_t capacity = kFirstImageSize;
  std::size_t used = 0;
  char* bytes = static_cast<char*>(std::malloc(capacity));
  while (bytes != nullptr) {
    used += std::fread(bytes + used, 1, capacity - used, file);
    if (used < capacity)
      break;
    if (capacity > static_cast<std::size_t>(kMaxCatalogImage)) {
      std::free(bytes);
      return;
    }
    char* grown = static_cast<char*>(std::realloc(bytes, capacity * 2));
    if (grown == nullptr)
      std::free(bytes);
    bytes = grown;
    capacity *= 2;
  }
  if (bytes == nullptr || std::ferror(file) || used == 0 ||
      used > static_cast<std::size_t>(kMaxCatalogImage)) {
    std::free(bytes);
    return;
  }
  *image = bytes;
  *size = static_cast<long>(used);
}

// Makes file the held file of slot, with its image when one was read.
void hold_file(CatalogSet* set, int slot, std::FILE* file, char* image, long size) {
  set->current_slot = slot;
  set->current_file = file;
  set->current_image = image;
  set->current_image_size = size;
}

// Makes a freshly opened file the held file of slot and reads its image.
void hold_file(CatalogSet* set, int slot, std::FILE* file) {
  char* image = nullptr;
  long size = 0;
  read_image(file, &image, &size);
  hold_file(set, slot, file, image, size);
}

wchar_t* copy_path(const wchar_t* path) {
  std::size_t length = std::wcslen(path);
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr)
    std::wmemcpy(copy, path, length + 1);
  return copy;
}

// Reads the template of number from a catalog's bytes into text.
int read_template(const CatalogSource& file, std::uint32_t number, wchar_t* text, int size) {
  long end = file_size(file);
  std::uint32_t count_field = 0;
  if (end < 0 || !read_u32(file, kCountOffset, &count_field))
    return kCatalogNotFound;
  // Only the low 16 bits of the count bound the entries, taken as signed.
  std::int32_t count = static_cast<std::int16_t>(count_field & 0xFFFF);
  std::int32_t entry = message_entry(number);
  if (entry < 1 || entry > count)
    return kCatalogNotFound;

  long entry_offset = kEntriesOffset + kEntrySize * entry;
  std::uint32_t entry_number = 0;
  std::uint32_t text_offset = 0;
  if (!read_u32(file, entry_offset, &entry_number) ||
      !read_u32(file, entry_offset + 4, &text_offset))
    return kCatalogNotFound;
  if (entry_number == 0 || entry_number != number)
    return kCatalogNotFound;

  // The whole record must lie inside the file: a length that runs past the end
  // marks a damaged catalog, not a short text.
  std::uint16_t length_field = 0;
  if (text_offset > static_cast<std::uint32_t>(end) ||
      !read_u16(file, static_cast<long>(text_offset), &length_field))
    return kCatalogNotFound;
  long length = static_cast<std::int16_t>(length_field);
  long record_end = static_cast<long>(text_offset) + 2 + length;
  if (length < 0 || record_end > end)
    return kCatalogNotFound;

  // At most size - 1 bytes, and never more than the buffer holds.
  std::size_t wanted = static_cast<std::size_t>(length);
  std::size_t room = static_cast<std::size_t>(size > 1 ? size - 1 : 0);
  wanted = std::min({wanted, room, static_cast<std::size_t>(kCatalogTextSize - 1)});
  char bytes[kCatalogTextSize];
  if (wanted > 0 && !read_at(file, static_cast<long>(text_offset) + 2, bytes, wanted))
    return kCatalogNotFound;
  // The text ends at its first NUL, like any terminated text.
  const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', wanted));
  std::size_t used = nul != nullptr ? static_cast<std::size_t>(nul - bytes) : wanted;
  if (used > 0 && bytes[used - 1] == '\n')
    --used;
  try {
    std::wstring wide = ansi_to_wide(std::string_view(bytes, used));
    std::size_t kept = wide.size() < static_cast<std::size_t>(size - 1)
                           ? wide.size()
                           : static_cast<std::size_t>(size - 1);
    std::wmemcpy(text, wide.data(), kept);
    text[kept] = L'\0';
  } catch (const std::bad_alloc&) {
    return kCatalogNotFound;
  }
  return kCatalogOk;
}

}  // namespace

int create_catalog_set(int keep_open, CatalogSet** set) {
  *set = static_cast<CatalogSet*>(std::calloc(1, sizeof(CatalogSet)));
  if (*set == nullptr)
    return kCatalogNoMemory;
  (*set)->current_slot = -1;
  (*set)->keep_open = keep_open;
  return kCatalogOk;
}

int add_catalog(CatalogSet* set, const wchar_t* path) {
  if (set->open_count >= kMaxCatalogs)
    return kCatalogSetFull;
  int slot = 0;
  while (slot < kMaxCatalogs && set->slots[slot].path != nullptr)
    ++slot;
  if (slot == kMaxCatalogs)
    return kCatalogSetFull;

  close_current(set);
  std::FILE* file = open_catalog_file(path);
  if (file == nullptr)
    return kCatalogCannotOpen;
  // A file that will be held is read whole at once, and its header checked
  // in that copy.
  CatalogSource source{file, nullptr, 0};
  char* image = nullptr;
  if (set->keep_open) {
    read_image(file, &image, &source.image_size);
    source.image = image;
  }
  char magic[kMagicSize];
  std::uint16_t facility = 0;
  if (!read_at(source, 0, magic, kMagicSize) || std::memcmp(magic, kCatalogMagic, kMagicSize) != 0 ||
      !read_u16(source, kFacilityOffset, &facility)) {
    std::free(image);
    std::fclose(file);
    return kCatalogBadMagic;
  }
  wchar_t* copy = copy_path(path);
  if (copy == nullptr) {
    std::free(image);
    std::fclose(file);
    return kCatalogNoMemory;
  }
  set->slots[slot].path = copy;
  set->slots[slot].facility = facility;
  ++set->open_count;
  if (set->keep_open) {
    hold_file(set, slot, file, image, source.image_size);
  } else {
    set->current_slot = slot;
    std::fclose(file);
  }
  return kCatalogOk;
}

int remove_catalog(CatalogSet* set, const wchar_t* path) {
  int slot = 0;
  while (slot < kMaxCatalogs &&
         (set->slots[slot].path == nullptr || std::wcscmp(set->slots[slot].path, path) != 0))
    ++slot;
  if (slot == kMaxCatalogs)
    return kCatalogNotOpen;
  std::free(set->slots[slot].path);
  set->slots[slot].path = nullptr;
  set->slots[slot].facility = 0;
  --set->open_count;
  if (set->current_slot != slot)
    return kCatalogOk;

  close_current(set);
  if (!set->keep_open)
    return kCatalogOk;
  for (int i = 0; i < kMaxCatalogs && set->open_count > 0; ++i) {
    if (set->slots[i].path == nullptr)
      continue;
    std::FILE* file = open_catalog_file(set->slots[i].path);
    if (file != nullptr) {
      hold_file(set, i, file);
      break;
    }
  }
  return kCatalogOk;
}

int find_message(CatalogSet* set, std::uint32_t number, wchar_t* text, int size) {
  if (set == nullptr || set->open_count == 0 || text == nullptr || size < 1)
    return kCatalogNotFound;
  std::uint16_t facility = message_facility(number);
  std::FILE* file = nullptr;
  if (set->keep_open && set->current_file != nullptr && set->current_slot >= 0 &&
      set->slots[set->current_slot].facility == facility) {
    file = set->current_file;
  } else {
    for (int i = 0; i < kMaxCatalogs && file == nullptr; ++i) {
      if (set->slots[i].path == nullptr || set->slots[i].facility != facility)
        continue;
      if (set->keep_open)
        close_current(set);
      file = open_catalog_file(set->slots[i].path);
      if (file == nullptr)
        continue;
      if (set->keep_open)
        hold_file(set, i, file);
      else
        set->current_slot = i;
    }
    if (file == nullptr)
      return kCatalogNotFound;
  }
  CatalogSource source{file, nullptr, 0};
  if (set->keep_open) {
    source.image = set->current_image;
    source.image_size = set->current_image_size;
  }
  int result = read_template(source, number, text, size);
  if (!set->keep_open)
    std::fclose(file);
  return result;
}

void destroy_catalog_set(CatalogSet* set) {
  if (set == nullptr)
    return;
  close_current(set);
  for (CatalogSlot& slot : set->slots)
    std::free(slot.path);
  std::free(set);
}
