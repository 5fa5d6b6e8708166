#ifndef TABVET_PLATFORM_FAULTS_H_
#define TABVET_PLATFORM_FAULTS_H_

#include <cstdint>

// Injected failures of the output file operations, so that tests and fuzzers
// can make the Nth write, flush, rename or temporary-file creation fail the way
// a full disk or a locked file would, and check what a run leaves behind. Off
// unless armed; a disarmed check costs one load and compare.

enum class FaultPoint {
  kWrite,       // writing a temporary output's bytes
  kFlush,       // flushing it to the disk
  kRename,      // moving it into place
  kTempCreate,  // creating the temporary file
  kCount
};

/// Makes the nth call (from 1) at point fail from now on; 0 disarms the point.
void arm_fault(FaultPoint point, std::uint32_t nth);

/// Disarms every point and sets every count back to zero.
void reset_faults();

/// Counts a call at point; true when this call must fail. The platform layer
/// asks before each operation.
bool fault_now(FaultPoint point);

#endif  // TABVET_PLATFORM_FAULTS_H_
