#include "platform/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/path.h"

namespace {

constexpr char kTempDirVariable[] = "TMPDIR";
constexpr char kDefaultTempDir[] = "/tmp";
constexpr char kTempExtension[] = ".tmp";
constexpr std::size_t kMaxTempFilePath = 260;  // the caller's path buffer, with its NUL
constexpr std::uint32_t kUniqueMask = 0xFFFF;  // numbers are at most four hex digits
constexpr std::uint32_t kUniqueCount = 0xFFFF;  // numbers 1 .. 0xFFFF, each tried once
constexpr mode_t kNewFileMode = 0666;           // before the umask
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr std::uint32_t kMillisecondsPerSecond = 1000;

// The path of file prefix + number + ".tmp" in dir; empty when it would not
// fit the caller's buffer.
std::string temp_file_path(const char* dir, const char* prefix, std::uint32_t unique) {
  std::string path = dir;
  if (!path.empty() && !is_path_separator(path.back()))
    path += kPathSeparator;
  char number[16];
  std::snprintf(number, sizeof(number), "%X", static_cast<unsigned>(unique));
  path = path + prefix + number + kTempExtension;
  return path.size() < kMaxTempFilePath ? path : std::string();
}

}  // namespace

std::uint32_t get_temp_path(std::uint32_t size, char* buffer) {
  const char* dir = std::getenv(kTempDirVariable);
  std::string path = (dir != nullptr && dir[0] != '\0') ? dir : kDefaultTempDir;
  if (!is_path_separator(path.back()))
    path += kPathSeparator;
  if (path.size() + 1 > size)
    return static_cast<std::uint32_t>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<std::uint32_t>(path.size());
}

std::uint32_t get_temp_file_name(const char* dir, const char* prefix, std::uint32_t unique,
                                 char* path) {
  if (dir == nullptr || path == nullptr)
    return 0;
  if (prefix == nullptr)
    prefix = "";
  if (unique != 0) {
    // A caller-chosen number only names the file; nothing is created.
    std::string name = temp_file_path(dir, prefix, unique);
    if (name.empty())
      return 0;
    std::memcpy(path, name.c_str(), name.size() + 1);
    return unique;
  }
  // Start where the clock and process make a collision with another caller
  // unlikely, then walk the numbers until an exclusive create succeeds.
  std::uint32_t number = (get_tick_count() ^ static_cast<std::uint32_t>(getpid())) & kUniqueMask;
  for (std::uint32_t tries = 0; tries < kUniqueCount; ++tries) {
    if (number == 0)
      number = 1;
    std::string name = temp_file_path(dir, prefix, number);
    if (name.empty())
      return 0;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, kNewFileMode);
    if (fd >= 0) {
      close(fd);
      std::memcpy(path, name.c_str(), name.size() + 1);
      return number;
    }
    if (errno != EEXIST)
      return 0;
    number = (number + 1) & kUniqueMask;
  }
  return 0;
}

bool file_exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

bool directory_exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

const char* temp_directory_problem(const char* dir) {
  // Without its final separator: "file/" would read as missing, not as a file.
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "does not exist" : "cannot be read";
  if (!S_ISDIR(info.st_mode))
    return "is not a folder";
  if (access(path.c_str(), W_OK | X_OK) != 0)
    return "is not writable";
  return nullptr;
}

int create_new_file(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, kNewFileMode);
  if (fd < 0)
    return errno == EEXIST ? kCreateFileExists : kCreateFileFailed;
  close(fd);
  return kCreateFileOk;
}

std::uint32_t get_tick_count() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * kMillisecondsPerSecond +
                               static_cast<std::uint64_t>(now.tv_nsec / kNanosecondsPerMillisecond);
  return static_cast<std::uint32_t>(milliseconds);
}

void sleep_milliseconds(std::uint32_t milliseconds) {
  timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / kMillisecondsPerSecond);
  wait.tv_nsec = static_cast<long>(milliseconds % kMillisecondsPerSecond) * kNanosecondsPerMillisecond;
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}
