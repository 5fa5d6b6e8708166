#ifndef TABVET_MESSAGES_CATALOG_H_
#define TABVET_MESSAGES_CATALOG_H_

#include <cstdint>
#include <cstdio>

// Message catalog files. Each file holds the texts of one facility, the
// message numbers that share bits 16 to 26. Layout, little-endian:
//
//   0   3 bytes  "KVT"
//   4   2 bytes  facility code
//   16  4 bytes  entry count N (its low 16 bits, signed, bound the entries)
//   20 + 12 * n  entry n (1 .. N): message number, offset of its text record,
//                4 bytes unused; entry 0 is never read
//   text record  16-bit signed length L, then L bytes of ANSI text, no NUL
//
// A catalog set holds up to 48 such files and turns a message number into its
// text template. With keep-open, exactly one file (the current slot's) is held
// open between lookups, and its bytes are kept in memory with it, so that a
// run that prints thousands of messages does not seek and read the file for
// each of them.

// Result codes.
constexpr int kCatalogOk = 0;
constexpr int kCatalogSetFull = -1;     // 48 catalogs are open
constexpr int kCatalogCannotOpen = -2;  // the file cannot be opened
constexpr int kCatalogBadMagic = -3;    // the file does not begin with "KVT"
constexpr int kCatalogNotFound = -5;    // no catalog or no entry holds the number
constexpr int kCatalogNotOpen = -7;     // no slot holds the path
constexpr int kCatalogNoMemory = -8;    // a memory request failed

constexpr int kMaxCatalogs = 48;
// Size of the text buffer the message services look templates up with.
constexpr int kCatalogTextSize = 1024;

struct CatalogSlot {
  wchar_t* path;            // the catalog's path, owned by the set; null when free
  std::uint16_t facility;   // facility code read from the file
};

struct CatalogSet {
  CatalogSlot slots[kMaxCatalogs];  // the open catalogs, in slot order
  std::int32_t open_count;          // slots in use
  std::int32_t current_slot;        // slot whose file is held open, or -1
  std::FILE* current_file;          // the current slot's file, or null
  std::int32_t keep_open;           // non-zero: the current file stays open between lookups
  char* current_image;              // the held file's bytes, read when it became current;
                                    // null when it is too large or memory was short
  long current_image_size;          // bytes in current_image
};

/// Creates an empty set in *set. Returns 0, or -8 when memory is short.
int create_catalog_set(int keep_open, CatalogSet** set);

/// Adds the catalog file at path to the set. Returns 0; -1 when 48 catalogs
/// are open; -2 when the file cannot be opened; -3 when it does not begin with
/// "KVT"; -8 when memory is short. A refused file is not added.
int add_catalog(CatalogSet* set, const wchar_t* path);

/// Removes the catalog whose path equals path exactly. Returns 0, or -7 when
/// no slot holds it.
int remove_catalog(CatalogSet* set, const wchar_t* path);

/// Looks number up and stores its template, NUL-terminated and cut to size - 1
/// characters, in text (a final newline dropped). Returns 0, or -5 when no
/// catalog or no entry holds the number, or the file is damaged.
int find_message(CatalogSet* set, std::uint32_t number, wchar_t* text, int size);

/// Closes the current file and releases the set and its paths. Null is ignored.
void destroy_catalog_set(CatalogSet* set);

#endif  // TABVET_MESSAGES_CATALOG_H_
