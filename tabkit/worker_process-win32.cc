/*
 * Runs worker processes on Windows and talks to them through two anonymous pipes. start_worker
 * makes the pipes, starts the program with them as the child's standard input and output, and
 * hands its standard error through to the parent's. The parent then writes with write_to_worker
 * and reads with read_from_worker. close_worker_input marks the end of the input, and
 * wait_for_worker closes whatever is still open and returns the exit code. A handle field set to
 * null means it is closed, which lets the close calls follow one another in any order.
 */
#include "tabkit/worker_process.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <mutex>

#include "platform/wide_path-win32.h"
#include "tabkit/workers.h"

namespace {

// Bytes a pipe holds before a write waits for the reader.
constexpr DWORD kPipeSize = 64 * 1024;

// Children are started one at a time: the inheritable ends of one child's
// pipes exist only while that child is made, so no other child inherits them.
std::mutex start_lock;

// Closes *handle when it is open and marks it closed.
void close_handle(void** handle) {
  // Resetting to null lets wait_for_worker close input again after close_worker_input without
  // closing a handle twice.
  if (*handle != nullptr)
    CloseHandle(static_cast<HANDLE>(*handle));
  *handle = nullptr;
}

// A pipe whose child_end only the child inherits; false when there is none.
bool make_pipe(HANDLE* read_end, HANDLE* write_end, bool child_reads) {
  // TRUE makes both ends inheritable at first; the next call takes inheritance away from the
  // parent's end.
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, TRUE};
  if (!CreatePipe(read_end, write_end, &attributes, kPipeSize))
    return false;
  // When the child reads, the write end stays with the parent and loses its inherit flag;
  // otherwise the read end does.
  SetHandleInformation(child_reads ? *write_end : *read_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// The system's message for error, as UTF-8 on one line.
std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // If FormatMessageW fails, the text becomes "error " and the number; LocalFree then gets null,
  // which it accepts.
  std::string message = length > 0 ? wide_to_utf8(std::wstring_view(text, length)) : "error " + std::to_string(error);
  LocalFree(text);
  // Trailing line breaks and periods are dropped so the message can sit inside a sentence.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

std::string own_program_path() {
  std::wstring path(1024, L'\0');
  for (;;) {
    // A length equal to the buffer size means the path was cut short, so the buffer doubles (1024,
    // 2048, ...) until it fits.
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return std::string();
    if (length < path.size()) {
      path.resize(length);
      return wide_to_utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

bool start_worker(const std::string& program, const std::vector<std::string>& arguments,
                  WorkerProcess* process, std::string* problem) {
  std::vector<std::u16string> words;
  std::wstring wide = utf8_to_wide(program);
  words.emplace_back(wide.begin(), wide.end());
  for (const std::string& argument : arguments) {
    wide = utf8_to_wide(argument);
    words.emplace_back(wide.begin(), wide.end());
  }
  // The words become one command line; each UTF-16 unit is copied as is, since wchar_t is 16 bits
  // on Windows.
  std::u16string line16 = windows_command_line(words);
  std::wstring line(line16.begin(), line16.end());
  std::wstring application = utf8_to_wide(program);
  // The lock is held until return, past CreateProcessW and the closing of the child's ends.
  std::lock_guard<std::mutex> lock(start_lock);
  HANDLE child_in = nullptr, parent_in = nullptr, parent_out = nullptr, child_out = nullptr;
  if (!make_pipe(&child_in, &parent_in, true)) {
    *problem = system_message(GetLastError());
    return false;
  }
  if (!make_pipe(&parent_out, &child_out, false)) {
    *problem = system_message(GetLastError());
    CloseHandle(child_in);
    CloseHandle(parent_in);
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &info);
  // The error is read at once, because the CloseHandle calls that follow may change it.
  DWORD error = GetLastError();
  // The parent drops the child's ends, so once the child exits, reads see the pipe broken instead
  // of waiting.
  CloseHandle(child_in);
  CloseHandle(child_out);
  if (!started) {
    *problem = system_message(error);
    CloseHandle(parent_in);
    CloseHandle(parent_out);
    return false;
  }
  // Only the process handle is kept; the thread handle is not needed.
  CloseHandle(info.hThread);
  process->process = info.hProcess;
  process->input = parent_in;
  process->output = parent_out;
  return true;
}

bool write_to_worker(WorkerProcess* process, const char* data, std::size_t size) {
  while (size > 0) {
    // Chunks are capped at 0x10000000 bytes so the size fits a DWORD. A write of zero bytes counts
    // as a failure, so the loop cannot spin forever.
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(process->input), data, chunk, &written, nullptr) || written == 0)
      return false;
    data += written;
    size -= written;
  }
  return true;
}

std::size_t read_from_worker(WorkerProcess* process, char* data, std::size_t size) {
  DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  // A failure, including a broken pipe after the child exits, gives 0, the same as end of data.
  if (!ReadFile(static_cast<HANDLE>(process->output), data, chunk, &got, nullptr))
    return 0;
  return got;
}

void close_worker_input(WorkerProcess* process) { close_handle(&process->input); }

int wait_for_worker(WorkerProcess* process) {
  // Input is closed first so a child that reads until end of input can finish; without this, the
  // wait could last forever.
  close_handle(&process->input);
  close_handle(&process->output);
  if (process->process == nullptr)
    return -1;
  HANDLE child = static_cast<HANDLE>(process->process);
  DWORD code = 0;
  // An exit code at or above 0xC0000000 is treated as a crash, so the caller gets -1 instead of
  // the code.
  bool waited = WaitForSingleObject(child, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(child, &code);
  close_handle(&process->process);
  // A crash ends a process with an exception code such as 0xC0000005.
  if (!waited || code >= 0xC0000000u)
    return -1;
  return static_cast<int>(code);
}

void make_standard_streams_binary() {
  // Binary mode keeps the C runtime from translating line ends in the bytes that pass through.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stream_is_terminal(int fd) { return _isatty(fd) != 0; }

std::size_t read_standard_input(char* data, std::size_t size) {
  unsigned chunk = size > 0x10000000 ? 0x10000000u : static_cast<unsigned>(size);
  int got = _read(0, data, chunk);
  // _read gives -1 on failure and 0 at end; both become 0.
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}
