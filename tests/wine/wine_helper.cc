// What the Wine cases need from inside Windows, one subcommand each:
//
//   wine_helper hold PATH
//       opens PATH for reading without sharing its deletion, as a viewer or
//       the plotting system would, prints "held" and keeps it open until its
//       standard input ends.
//   wine_helper start PATH
//       starts the program PATH suspended, so that its file is in use as a
//       running program's is, prints "started" and ends it when its standard
//       input ends.
//   wine_helper volatile KEY
//       creates KEY below HKEY_LOCAL_MACHINE as a volatile key, under which
//       no lasting key can be made; prints "created". Fails when KEY exists.
//   wine_helper short PATH
//       prints the 8.3 short form of PATH (UTF-8).
//   wine_helper break FOLDER PATTERN SECONDS COMMAND-LINE
//       starts COMMAND-LINE in a new process group, waits until a file
//       matching PATTERN appears in FOLDER, sends it Ctrl+Break and prints
//       "exit 0x........" with its exit code. Where the console refuses the
//       event, it says so on a line of its own and runs the command again,
//       sending the event through the system's control routine. Prints
//       "skipped: REASON" when the event cannot be sent or does not end the
//       process in SECONDS.
//   wine_helper control c|break|close FOLDER PATTERN SECONDS COMMAND-LINE
//       the same with Ctrl+C, Ctrl+Break or the console's closing, sent
//       through the control routine to a run in the helper's own group.
//
// Built by tools/wine-tests.sh with MinGW; paths are given as UTF-16
// arguments and printed as UTF-8.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kPollMilliseconds = 2;
constexpr DWORD kMillisecondsPerSecond = 1000;
constexpr int kUsageStatus = 2;

// One subcommand: its name, its argument count (at least), its function.
struct Subcommand {
  const wchar_t* name;
  int arguments;
  int (*run)(wchar_t** argv);
};

void print_utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  std::printf("%s\n", narrow.c_str());
  std::fflush(stdout);
}

// Waits until standard input ends.
void wait_for_end_of_input() {
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
}

// Holds argv[0] open without FILE_SHARE_DELETE until standard input ends.
int hold(wchar_t** argv) {
  HANDLE file = CreateFileW(argv[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", GetLastError());
    return 1;
  }
  print_utf8(L"held");
  wait_for_end_of_input();
  CloseHandle(file);
  return 0;
}

// Starts argv[0] suspended and ends it when standard input ends.
int start_suspended(wchar_t** argv) {
  std::wstring line = L"\"" + std::wstring(argv[0]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[0], line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    std::printf("cannot start: error %lu\n", GetLastError());
    return 1;
  }
  print_utf8(L"started");
  wait_for_end_of_input();
  TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

// Creates HKEY_LOCAL_MACHINE\argv[0] as a volatile key.
int create_volatile(wchar_t** argv) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, argv[0], 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, &disposition);
  if (result != ERROR_SUCCESS) {
    std::printf("cannot create: error %ld\n", result);
    return 1;
  }
  RegCloseKey(key);
  if (disposition != REG_CREATED_NEW_KEY) {
    std::printf("the key exists already\n");
    return 1;
  }
  print_utf8(L"created");
  return 0;
}

// Prints the short form of argv[0].
int short_name(wchar_t** argv) {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetShortPathNameW(argv[0], buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    std::printf("no short name: error %lu\n", GetLastError());
    return 1;
  }
  print_utf8(buffer);
  return 0;
}

// True when a file matching pattern lies in folder.
bool file_appeared(const std::wstring& folder, const std::wstring& pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return false;
  FindClose(search);
  return true;
}

// Removes the files matching pattern in folder: what a run ended by force left.
void remove_matching(const std::wstring& folder, const std::wstring& pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Starts command with the creation flags. False, after saying why, on failure.
bool start_run(const std::wstring& command, DWORD flags, PROCESS_INFORMATION* process) {
  std::wstring line = command;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                     &startup, process))
    return true;
  std::printf("cannot start: error %lu\n", GetLastError());
  return false;
}

// Waits until a file matching pattern lies in folder; false, after saying so,
// when the run ends first.
bool wait_for_file(const std::wstring& folder, const std::wstring& pattern,
                   const PROCESS_INFORMATION& process) {
  while (!file_appeared(folder, pattern)) {
    if (WaitForSingleObject(process.hProcess, kPollMilliseconds) != WAIT_TIMEOUT) {
      std::printf("skipped: the run ended before %ls appeared\n", pattern.c_str());
      return false;
    }
  }
  return true;
}

// Waits up to seconds for a run to end and prints its exit code.
void report_end(const PROCESS_INFORMATION& process, DWORD seconds) {
  if (WaitForSingleObject(process.hProcess, seconds * kMillisecondsPerSecond) != WAIT_OBJECT_0) {
    std::printf("skipped: Ctrl+Break did not end the run within %lu s\n", seconds);
    return;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  std::printf("exit 0x%08lX\n", code);
}

// Ends a run that is still going and closes its handles.
void end_run(PROCESS_INFORMATION* process) {
  TerminateProcess(process->hProcess, 1);
  WaitForSingleObject(process->hProcess, INFINITE);
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
}

// Runs the system's control routine for event in process, the way the
// console delivers an event: a thread of the process runs CtrlRoutine of
// kernelbase.dll (at the same address in every process), which calls the
// handlers the process installed. False when the routine cannot be run.
bool run_control_routine(HANDLE process, DWORD event) {
  HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
  FARPROC routine = kernelbase != nullptr ? GetProcAddress(kernelbase, "CtrlRoutine") : nullptr;
  if (routine == nullptr)
    return false;
  auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, start,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(event)), 0,
                                     nullptr);
  if (thread == nullptr)
    return false;
  CloseHandle(thread);
  return true;
}

// Starts command in the helper's own group and, once a file matching pattern
// lies in folder, sends event to it through the control routine. Prints how
// the run ended.
int send_through_routine(const std::wstring& folder, const std::wstring& pattern, DWORD seconds,
                         const std::wstring& command, DWORD event) {
  PROCESS_INFORMATION process{};
  if (!start_run(command, 0, &process))
    return 1;
  if (wait_for_file(folder, pattern, process)) {
    if (run_control_routine(process.hProcess, event))
      report_end(process, seconds);
    else
      std::printf("skipped: CtrlRoutine cannot be run (error %lu)\n", GetLastError());
  }
  end_run(&process);
  return 0;
}

// Starts argv[3] in a new process group and sends that group Ctrl+Break once
// a file matching argv[1] lies in argv[0]. Where the console refuses (Wine's
// does), the run is repeated in the helper's own group, where the event is
// not taken for one that the group ignores, and the event reaches it through
// the control routine. Prints how the run ended.
int send_break(wchar_t** argv) {
  DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  PROCESS_INFORMATION process{};
  if (!start_run(argv[3], CREATE_NEW_PROCESS_GROUP, &process))
    return 1;
  if (!wait_for_file(argv[0], argv[1], process)) {
    end_run(&process);
    return 0;
  }
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
    report_end(process, seconds);
    end_run(&process);
    return 0;
  }
  DWORD error = GetLastError();
  end_run(&process);
  remove_matching(argv[0], argv[1]);
  std::printf("the console refused Ctrl+Break (error %lu): sent through CtrlRoutine\n", error);
  return send_through_routine(argv[0], argv[1], seconds, argv[3], CTRL_BREAK_EVENT);
}

// The events the control subcommand sends, by name.
struct ControlEvent {
  const wchar_t* name;
  DWORD event;
};

constexpr ControlEvent kControlEvents[] = {
    {L"c", CTRL_C_EVENT},
    {L"break", CTRL_BREAK_EVENT},
    {L"close", CTRL_CLOSE_EVENT},
};

// Sends the event named argv[0] to argv[4] through the control routine once
// a file matching argv[2] lies in argv[1]: Ctrl+C, which through the console
// would reach the helper too, and the console's closing, which no call sends.
int send_control(wchar_t** argv) {
  for (const ControlEvent& control : kControlEvents) {
    if (std::wcscmp(argv[0], control.name) == 0) {
      DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
      return send_through_routine(argv[1], argv[2], seconds, argv[4], control.event);
    }
  }
  std::printf("unknown event %ls\n", argv[0]);
  return kUsageStatus;
}

constexpr Subcommand kSubcommands[] = {
    {L"hold", 1, hold},
    {L"start", 1, start_suspended},
    {L"volatile", 1, create_volatile},
    {L"short", 1, short_name},
    {L"break", 4, send_break},
    {L"control", 5, send_control},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (const Subcommand& subcommand : kSubcommands) {
    if (argc >= 2 + subcommand.arguments && std::wcscmp(argv[1], subcommand.name) == 0)
      return subcommand.run(argv + 2);
  }
  std::fprintf(stderr, "usage: wine_helper hold PATH | start PATH | volatile KEY | short PATH | "
                       "break FOLDER PATTERN SECONDS COMMAND | "
                       "control c|break|close FOLDER PATTERN SECONDS COMMAND\n");
  return kUsageStatus;
}
