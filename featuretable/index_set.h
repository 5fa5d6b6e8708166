#ifndef TABVET_FEATURETABLE_INDEX_SET_H_
#define TABVET_FEATURETABLE_INDEX_SET_H_

#include <cstdint>
#include <string>

// A set of the small numbers 0 to width-1, used by the set-valued criteria
// (class, style, weight, header_type, type, color, file, font) and by the
// properties mask and values. Every set has room for the widest width (256)
// and each user passes the width it means; bits above the width are left as
// they are by every service here except the parse, which clears the width.

constexpr int kIndexSetMaxWidth = 256;  // widest set in use (color, file, font)
constexpr int kIndexSetBytes = kIndexSetMaxWidth / 8;

// Results of the parse services.
constexpr int kIndexOk = 0;             // parsed
constexpr int kIndexBad = 2;            // malformed, or a number outside the width
constexpr int kIndexReversedRange = 52; // a range whose end is below its start

/// Number n is bit (n mod 8) of byte n div 8, least significant bit first.
struct IndexSet {
  std::uint8_t bytes[kIndexSetBytes];  // the bits of 0..255, zero when empty
};

/// Tells whether number n (0..255) is in the set; false outside that range.
bool index_set_has(const IndexSet& set, int n);

/// Sets bits low to high inclusive (clipped to 0..255). Returns the number of
/// bits named (high - low + 1), or 0 when low > high.
int set_index_range(IndexSet* set, int low, int high);

/// Returns the number of set bits among 0 to n-1.
int count_index_set(const IndexSet& set, int n);

/// Copies bits 0 to n-1 of from into to; the other bits of to are unchanged.
void copy_index_set(const IndexSet& from, IndexSet* to, int n);

/// Parses a list of numbers and ranges ("1,3,5-9") into *set, whose first
/// width bits are cleared first. Blanks and tabs anywhere are skipped. Returns
/// 0; 2 for a malformed list or a number outside 0..width-1 (no message: the
/// caller reports the bad value); 52 for a range whose end is below its start
/// (message kMsgReversedRange printed with start and end).
int parse_index_list(const char* text, IndexSet* set, int width);

/// Writes bits 0..width-1 as runs ("1,3-5,9"), no blanks; empty set gives "".
std::string format_index_list(const IndexSet& set, int width);

#endif  // TABVET_FEATURETABLE_INDEX_SET_H_
