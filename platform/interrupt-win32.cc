#include "platform/interrupt.h"

#include <windows.h>

#include <string>

#include "platform/wide_path-win32.h"

// The console runs a control handler on a thread of its own, so the slots are
// guarded by a lock that the handler keeps until the process has ended: no
// file can be registered, or forgotten half-way, behind its back.

namespace {

constexpr int kSlotCount = 16;
constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT: how Ctrl+C ends a process

// The registered files.
struct InterruptState {
  SRWLOCK lock = SRWLOCK_INIT;       // guards slots; static, so usable before the install
  std::wstring slots[kSlotCount];    // system paths of the registered files; empty when free
};

InterruptState g_interrupt;

// Removes every registered file and ends the process for Ctrl+C, Ctrl+Break
// and the console's closing; other events go on to the next handler. The end
// is TerminateProcess, with the exit code the system's own handler gives:
// ExitProcess would first stop the main thread wherever it is and then let
// the runtime flush its streams, whose locks that thread may still hold. A
// registered file still open (a pen table being written) was opened with
// FILE_SHARE_DELETE: it goes when the process's handles close.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
    return FALSE;
  AcquireSRWLockExclusive(&g_interrupt.lock);
  for (const std::wstring& path : g_interrupt.slots) {
    if (!path.empty())
      DeleteFileW(path.c_str());
  }
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  return TRUE;
}

}  // namespace

void install_interrupt_cleanup() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool track_temporary_file(const char* path) {
  std::wstring wide = system_path(path);
  AcquireSRWLockExclusive(&g_interrupt.lock);
  bool tracked = false;
  for (std::wstring& slot : g_interrupt.slots) {
    if (slot.empty()) {
      slot.swap(wide);
      tracked = true;
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_interrupt.lock);
  return tracked;
}

void untrack_temporary_file(const char* path) {
  std::wstring wide = system_path(path);
  AcquireSRWLockExclusive(&g_interrupt.lock);
  for (std::wstring& slot : g_interrupt.slots) {
    if (slot == wide) {
      slot.clear();
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_interrupt.lock);
}
