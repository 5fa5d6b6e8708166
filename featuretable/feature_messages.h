#ifndef TABVET_FEATURETABLE_FEATURE_MESSAGES_H_
#define TABVET_FEATURETABLE_FEATURE_MESSAGES_H_

#include <cstdint>

#include "featuretable/feature_report.h"

// Message numbers of the feature-table reader and the translator. The reader
// and translator share one facility (0x0DE48xxx); their file and memory errors
// belong to the file facility (0x0DEE8xxx). Each comment gives the argument
// description the message is printed with.

// File and memory errors.
constexpr std::uint32_t kMsgFileCannotOpen = 0x0DEE800A;   // "%s%s" path, system text
constexpr std::uint32_t kMsgFileCannotWrite = 0x0DEE803A;  // "%s%s" path, system text
constexpr std::uint32_t kMsgFileCannotClose = 0x0DEE804A;  // "%s%s" path, system text
constexpr std::uint32_t kMsgOutOfMemory = 0x0DEE806A;      // "%d" bytes requested

// Reader and translator messages.
constexpr std::uint32_t kMsgUnexpectedEnd = 0x0DE4800A;        // none
constexpr std::uint32_t kMsgUnexpectedLine = 0x0DE48012;       // "%d%s" line, what
constexpr std::uint32_t kMsgEmptySection = 0x0DE4801A;         // "%d%s" line, section
constexpr std::uint32_t kMsgUnknownName = 0x0DE48022;          // "%d%s%s" line, name, what
constexpr std::uint32_t kMsgMissingEquals = 0x0DE4802A;        // "%d%s" line, what
constexpr std::uint32_t kMsgMissingTag = 0x0DE48032;           // "%d%s" line, tag
constexpr std::uint32_t kMsgParentNotFound = 0x0DE4803A;       // "%s%s"
constexpr std::uint32_t kMsgReversedRange = 0x0DE48042;        // "%d%d" start, end
constexpr std::uint32_t kMsgNestingTooDeep = 0x0DE4804A;       // none
constexpr std::uint32_t kMsgBadValue = 0x0DE48052;             // value, name
constexpr std::uint32_t kMsgBadCriterionValue = 0x0DE4805A;    // "%d%s%s" line, value, keyword
constexpr std::uint32_t kMsgBadOperator = 0x0DE48062;          // "%s%s" operator, keyword
constexpr std::uint32_t kMsgNumberOutOfRange = 0x0DE4806A;     // "%d%s" number, name
constexpr std::uint32_t kMsgValueCut = 0x0DE48070;             // name, value, limit
constexpr std::uint32_t kMsgNeedsListOperator = 0x0DE4808A;    // "%s" operator
constexpr std::uint32_t kMsgNoMemoryForTable = 0x0DE48092;     // none
constexpr std::uint32_t kMsgNotFeatureTable = 0x0DE480A2;      // "%s%s" path, magic
constexpr std::uint32_t kMsgBadFindText = 0x0DE480AA;          // none
constexpr std::uint32_t kMsgBadReplaceText = 0x0DE480B2;       // none
constexpr std::uint32_t kMsgValueMapFailure57 = 0x0DE480BA;    // none
constexpr std::uint32_t kMsgValueMapFailure58 = 0x0DE480C2;    // none
constexpr std::uint32_t kMsgValueMapFailure81 = 0x0DE480CA;    // none
constexpr std::uint32_t kMsgValueMapFailure82 = 0x0DE480D2;    // none
constexpr std::uint32_t kMsgEnvrValueAlone = 0x0DE480DA;       // none

#endif  // TABVET_FEATURETABLE_FEATURE_MESSAGES_H_
