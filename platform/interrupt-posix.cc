#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// A run makes at most four temporary files at once (three outputs and the
// translated pen table); a few more slots cost nothing.
constexpr int kSlots = 8;
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The registered paths. The handler runs on the thread it interrupts, so a
// slot is either null or a whole path whenever it looks.
struct InterruptState {
  std::atomic<char*> slots[kSlots] = {};
};

InterruptState g_interrupt;

// Removes every registered file, then lets the signal end the process as it
// would have without the handler. Only async-signal-safe calls here.
void on_interrupt(int signal_number) {
  for (std::atomic<char*>& slot : g_interrupt.slots) {
    char* path = slot.load();
    if (path != nullptr)
      ::unlink(path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kInterrupts)
    sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kInterrupts) {
    // A signal the caller chose to ignore (nohup) stays ignored.
    struct sigaction previous;
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  // A file-size limit (ulimit -f) then fails the write with EFBIG, which the
  // run reports and cleans up after, instead of killing the process with its
  // temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

bool track_temporary_file(const char* path) {
  char* copy = ::strdup(path);
  if (copy == nullptr)
    return false;
  for (std::atomic<char*>& slot : g_interrupt.slots) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy))
      return true;
  }
  std::free(copy);
  return false;
}

void untrack_temporary_file(const char* path) {
  for (std::atomic<char*>& slot : g_interrupt.slots) {
    char* held = slot.load();
    if (held != nullptr && std::strcmp(held, path) == 0) {
      slot.store(nullptr);
      std::free(held);
      return;
    }
  }
}
