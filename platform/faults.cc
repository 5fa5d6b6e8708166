#include "platform/faults.h"

#include <cstddef>

namespace {

constexpr std::size_t kPointCount = static_cast<std::size_t>(FaultPoint::kCount);

// Per point: the call that must fail (0: none) and the calls counted so far.
struct FaultState {
  std::uint32_t armed[kPointCount] = {};
  std::uint32_t calls[kPointCount] = {};
  bool any_armed = false;  // lets the common case skip the count
};

FaultState g_faults;

}  // namespace

void arm_fault(FaultPoint point, std::uint32_t nth) {
  std::size_t at = static_cast<std::size_t>(point);
  g_faults.armed[at] = nth;
  g_faults.calls[at] = 0;
  g_faults.any_armed = false;
  for (std::uint32_t n : g_faults.armed)
    g_faults.any_armed = g_faults.any_armed || n != 0;
}

void reset_faults() { g_faults = FaultState(); }

bool fault_now(FaultPoint point) {
  if (!g_faults.any_armed)
    return false;
  std::size_t at = static_cast<std::size_t>(point);
  return g_faults.armed[at] != 0 && ++g_faults.calls[at] == g_faults.armed[at];
}
