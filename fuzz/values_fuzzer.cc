// Fuzzes feature-table value validation: the first byte picks the kind (the
// valid kinds 1 to 16 and the unknown ones just outside), the second whether
// the text is one value or a list, and the rest is the text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "featurevalues/value_kinds.h"

namespace {

constexpr int kKindsTried = kKindLast + 2;  // 0 .. 17: both neighbours of the valid range
constexpr std::size_t kHeaderBytes = 2;

bool known_result(int result) {
  switch (result) {
    case kValueOk: case kValueQuoteThrice: case kValueNoLiteralForm: case kValueNoMemory:
    case kValueBadStringTerm: case kValueMalformed: case kValueUnclosedQuote:
    case kValueNoOperator: case kValueUnbalanced: case kValueNoOperatorInParens:
    case kValueBadRealOperand: case kValueBadIntegerOperand: case kValueBadStyleElement:
    case kValueBadTripleComponent: case kValueEmptyString: case kValueOutOfRange:
    case kValueNegativeStyleElement: case kValueUnknownKind: case kValueWrongType:
    case kValueNotNamed: case kValueUnjoinedTerms:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes)
    return 0;
  int kind = data[0] % kKindsTried;
  int is_list = data[1] & 1;
  const std::string original(reinterpret_cast<const char*>(data + kHeaderBytes),
                             size - kHeaderBytes);

  std::string text = original;
  int result = validate_value(text, kind, is_list);
  if (!known_result(result))
    std::abort();
  // An unknown kind fails every item; a list may have none.
  if ((kind < kKindFirst || kind > kKindLast) && !is_list && result != kValueUnknownKind)
    std::abort();

  std::string literal = original;
  if (!known_result(check_literal(literal, kind)))
    std::abort();

  std::vector<std::string> items;
  if (split_list(original, ',', items) != 0)
    std::abort();
  return 0;
}
