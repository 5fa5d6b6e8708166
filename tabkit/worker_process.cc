/*
 * Starts and talks to worker children on POSIX systems. start_worker spawns a program with two
 * close-on-exec pipes and leaves the parent's ends in a WorkerProcess. write_to_worker and
 * read_from_worker then block on those ends and retry on EINTR. close_worker_input signals the end
 * of requests, and wait_for_worker closes whatever is still open before it reaps the child. Every
 * descriptor that is closed is set to -1 and the pid is reset after waiting, so repeated close or
 * wait calls do nothing more.
 */
#include "tabkit/worker_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

// Closes *fd when it is open and marks it closed.
void close_fd(int* fd) {
  // A negative descriptor counts as already closed, which lets wait_for_worker close an input that
  // close_worker_input has already closed.
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

}  // namespace

std::string own_program_path() {
  // readlink writes no terminating NUL, so the result is cut to the returned length.
  std::string path(4096, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // A length that fills the whole buffer may be a truncated path, so it is treated as no answer.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
    return std::string();
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool start_worker(const std::string& program, const std::vector<std::string>& arguments,
                  WorkerProcess* process, std::string* problem) {
  // A worker that ends early must not end the parent as it writes to it.
  std::signal(SIGPIPE, SIG_IGN);
  // O_CLOEXEC keeps these ends out of any other child spawned meanwhile; a child holding
  // from_child[1] would stop the parent from ever seeing end of file from this worker.
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) {
    *problem = std::strerror(errno);
    return false;
  }
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    *problem = std::strerror(errno);
    close(to_child[0]);
    close(to_child[1]);
    return false;
  }
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers, so the words are copied into strings that live
  // until the call returns.
  std::string name = program;
  std::vector<std::string> words = arguments;
  argv.push_back(name.data());
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto 0 and 1 clears close-on-exec there; the pipes' own numbers close.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno.
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so each pipe reaches end of file once the child and the
  // parent close theirs.
  close(to_child[0]);
  close(from_child[1]);
  if (failed != 0) {
    *problem = std::strerror(failed);
    close(to_child[1]);
    close(from_child[0]);
    return false;
  }
  process->pid = pid;
  process->input = to_child[1];
  process->output = from_child[0];
  return true;
}

bool write_to_worker(WorkerProcess* process, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take only part of the data; the loop continues from where it stopped. With
    // SIGPIPE ignored, a child that has ended makes this fail instead of killing the parent.
    ssize_t written = write(process->input, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::size_t read_from_worker(WorkerProcess* process, char* data, std::size_t size) {
  for (;;) {
    ssize_t got = read(process->output, data, size);
    if (got < 0 && errno == EINTR)
      continue;
    // Any error other than EINTR returns 0, the same as end of file.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

void close_worker_input(WorkerProcess* process) { close_fd(&process->input); }

// Closing the output first means a child blocked writing to a full pipe gets an error instead of
// waiting forever.
int wait_for_worker(WorkerProcess* process) {
  close_fd(&process->input);
  close_fd(&process->output);
  if (process->pid < 0)
    return -1;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(process->pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  process->pid = -1;
  if (waited < 0 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// POSIX streams have no text mode, so nothing needs to change.
void make_standard_streams_binary() {}

bool stream_is_terminal(int fd) { return isatty(fd) != 0; }

// Reads descriptor 0 directly, not through stdio, so whatever bytes have arrived are returned
// without waiting for a full buffer.
std::size_t read_standard_input(char* data, std::size_t size) {
  for (;;) {
    ssize_t got = read(0, data, size);
    if (got < 0 && errno == EINTR)
      continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}
