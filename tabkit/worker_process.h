#ifndef TABVET_TABKIT_WORKER_PROCESS_H_
#define TABVET_TABKIT_WORKER_PROCESS_H_

// The child processes that `tabkit check` hands files to: tabkit itself,
// started with pipes on its standard input and output (its standard error is
// the parent's). Blocking reads and writes only: the parent drives each worker
// from a thread of its own. worker_process.cc is the POSIX side,
// worker_process-win32.cc the Windows one.

#include <cstddef>
#include <string>
#include <vector>

// A running child and the parent's ends of its pipes.
struct WorkerProcess {
#ifdef _WIN32
  void* process = nullptr;  // HANDLE of the child
  void* input = nullptr;    // HANDLE: writes reach the child's standard input
  void* output = nullptr;   // HANDLE: reads come from the child's standard output
#else
  int pid = -1;
  int input = -1;   // writes reach the child's standard input
  int output = -1;  // reads come from the child's standard output
#endif
};

/// The path of the running program itself (UTF-8), to start it again; empty
/// when the system does not tell.
std::string own_program_path();

/// Starts program with arguments (words after the program's name, UTF-8) and
/// fills *process. False with *problem set when it cannot be started.
bool start_worker(const std::string& program, const std::vector<std::string>& arguments,
                  WorkerProcess* process, std::string* problem);

/// Writes all of data[0..size) to the child's standard input; false when the
/// child no longer reads (it ended).
bool write_to_worker(WorkerProcess* process, const char* data, std::size_t size);

/// Reads at most size bytes of the child's standard output into data: the
/// count read, 0 at its end (the child closed it or ended).
std::size_t read_from_worker(WorkerProcess* process, char* data, std::size_t size);

/// Closes the child's standard input, which tells it that no more work comes.
void close_worker_input(WorkerProcess* process);

/// Waits for the child to end and closes what is left of its pipes: its exit
/// status, or -1 when it was ended by a signal or cannot be waited for.
int wait_for_worker(WorkerProcess* process);

/// Makes standard input and output binary (no CRLF translation on Windows),
/// as a worker reads and writes them.
void make_standard_streams_binary();

/// Whether the standard stream fd (1 output, 2 error) is a terminal.
bool stream_is_terminal(int fd);

/// Reads at most size bytes of standard input as they come (not waiting
/// for size of them): the count read, 0 at its end.
std::size_t read_standard_input(char* data, std::size_t size);

#endif  // TABVET_TABKIT_WORKER_PROCESS_H_
