#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Writes all of data to fd, going on after short writes.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The permission bits a new file gets from this process: 0666 less the umask.
mode_t default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool replace_file_contents(const char* path, const void* data, std::size_t size) {
  std::string target(path);
  std::string temp = target + ".tvXXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return false;

  // The replacement keeps the permissions of the file it replaces.
  struct stat existing;
  mode_t mode = ::stat(path, &existing) == 0 ? (existing.st_mode & 07777) : default_mode();
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, static_cast<const char*>(data), size) &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path) == 0)
    return true;
  ::unlink(temp.c_str());
  return false;
}

bool create_file_if_missing(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EEXIST && is_writable_file(path);
}

bool is_writable_file(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0 || S_ISDIR(info.st_mode))
    return false;
  return ::access(path, W_OK) == 0;
}
