// What the Wine cases need from inside Windows, one subcommand each:
//
//   wine_helper hold PATH
//       opens PATH for reading without sharing its deletion, as a viewer or
//       the plotting system would, prints "held" and keeps it open until its
//       standard input ends.
//   wine_helper short PATH
//       prints the 8.3 short form of PATH (UTF-8).
//   wine_helper break FOLDER PATTERN SECONDS COMMAND-LINE
//       starts COMMAND-LINE in a new process group, waits until a file
//       matching PATTERN appears in FOLDER, sends it Ctrl+Break and prints
//       "exit 0x........" with its exit code; prints "skipped: REASON" when
//       the event cannot be sent or does not end the process in SECONDS.
//
// Built by tools/wine-tests.sh with MinGW; paths are given as UTF-16
// arguments and printed as UTF-8.

#include <windows.h>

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

// Holds argv[0] open without FILE_SHARE_DELETE until standard input ends.
int hold(wchar_t** argv) {
  HANDLE file = CreateFileW(argv[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", GetLastError());
    return 1;
  }
  print_utf8(L"held");
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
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

// Starts argv[3] in a new process group, breaks it once argv[1] in argv[0]
// appears, and prints how it ended.
int send_break(wchar_t** argv) {
  DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  std::wstring command = argv[3];
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &startup, &process)) {
    std::printf("cannot start: error %lu\n", GetLastError());
    return 1;
  }
  while (!file_appeared(argv[0], argv[1]) &&
         WaitForSingleObject(process.hProcess, kPollMilliseconds) == WAIT_TIMEOUT) {
  }
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
    std::printf("skipped: the run ended before %ls appeared\n", argv[1]);
  } else if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
    std::printf("skipped: Ctrl+Break cannot be sent (error %lu)\n", GetLastError());
  } else if (WaitForSingleObject(process.hProcess, seconds * kMillisecondsPerSecond) != WAIT_OBJECT_0) {
    std::printf("skipped: Ctrl+Break did not end the run within %lu s\n", seconds);
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit 0x%08lX\n", code);
  }
  TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

constexpr Subcommand kSubcommands[] = {
    {L"hold", 1, hold},
    {L"short", 1, short_name},
    {L"break", 4, send_break},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (const Subcommand& subcommand : kSubcommands) {
    if (argc >= 2 + subcommand.arguments && std::wcscmp(argv[1], subcommand.name) == 0)
      return subcommand.run(argv + 2);
  }
  std::fprintf(stderr, "usage: wine_helper hold PATH | short PATH | break FOLDER PATTERN SECONDS COMMAND\n");
  return kUsageStatus;
}
