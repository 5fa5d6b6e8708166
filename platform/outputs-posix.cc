#include "platform/outputs.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/interrupt.h"

namespace {

constexpr int kMaxLinkDepth = 40;              // as the kernel follows links, then ELOOP
constexpr char kTempName[] = "tvXXXXXX.tmp";   // short: fits beside any name the directory holds
constexpr int kTempSuffixLength = 4;           // ".tmp" after the six letters mkstemps fills
constexpr mode_t kNewFileMode = 0666;          // before the umask

// The directory part of path: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The last component of path.
std::string name_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the kernel's protected-links rule forbids following the link
// described by link in the directory described by directory: the directory is
// sticky and world-writable, and the link is neither ours nor its directory
// owner's.
bool link_is_protected(const struct stat& link, const struct stat& directory) {
  bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != ::geteuid() && link.st_uid != directory.st_uid;
}

// Results of follow_links besides kTargetOk and kTargetUnsafeLink.
constexpr int kFollowBroken = -1;  // a loop, or a link that cannot be read

// Follows path through symbolic links to the file that a write would reach,
// into *final. Links inside the directories are the kernel's business; only
// the last component is followed here, so that the temporary file can lie
// beside the file it replaces.
int follow_links(const std::string& path, std::string* final) {
  std::string at = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat link;
    if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      *final = at;
      return kTargetOk;
    }
    struct stat directory;
    if (::stat(directory_of(at).c_str(), &directory) == 0 && link_is_protected(link, directory))
      return kTargetUnsafeLink;
    std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    ssize_t length = ::readlink(at.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
      return kFollowBroken;
    std::string points_to(buffer.data(), static_cast<std::size_t>(length));
    at = points_to[0] == '/' ? points_to : directory_of(at) + "/" + points_to;
  }
  return kFollowBroken;
}

// True when this process may create and remove entries in directory.
bool directory_writable(const std::string& directory) {
  struct stat info;
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(directory.c_str(), W_OK | X_OK) == 0;
}

// True when a rename may replace file in directory: a sticky directory lets
// only the file's owner, the directory's owner or the superuser remove it.
bool may_replace_in(const struct stat& file, const std::string& directory) {
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0)
    return false;
  if ((info.st_mode & S_ISVTX) == 0 || ::geteuid() == 0)
    return true;
  return file.st_uid == ::geteuid() || info.st_uid == ::geteuid();
}

// The permission bits a new file gets from this process: 0666 less the umask.
mode_t default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(kNewFileMode & ~mask);
}

// Writes all of data to fd, going on after short writes.
bool write_all(int fd, const char* data, std::size_t size) {
  if (fault_now(FaultPoint::kWrite)) {
    errno = ENOSPC;
    return false;
  }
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

// Gives a new file the owner, group and permissions of the file it replaces,
// as far as this process may; a new output gets the default permissions.
bool copy_ownership(int fd, const OutputTarget& target) {
  struct stat existing;
  if (target.kind != TargetKind::kRegular || ::stat(target.final_path.c_str(), &existing) != 0)
    return ::fchmod(fd, default_mode()) == 0;
  // Changing the owner needs privilege; a group of the user's own does not.
  // Either failure leaves the file to this process, which is no error.
  bool owner_kept = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                    ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
  static_cast<void>(owner_kept);
  // After the owner, since a change of owner clears the set-id bits.
  return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

// Creates the temporary file for target beside its final path and registers
// it for removal on interrupt, with the interrupts held off in between so no
// file is left unregistered. Returns the descriptor, or -1.
int create_temporary(const OutputTarget& target, std::string* temp_path) {
  if (fault_now(FaultPoint::kTempCreate)) {
    errno = ENOSPC;
    return -1;
  }
  std::string directory = directory_of(target.final_path);
  *temp_path = (directory == "/" ? directory : directory + "/") + kTempName;
  sigset_t interrupts;
  sigset_t previous;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &interrupts, &previous);
  int fd = ::mkstemps(temp_path->data(), kTempSuffixLength);
  if (fd >= 0)
    track_temporary_file(temp_path->c_str());
  int saved = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return fd;
}

// Removes a temporary file and forgets it.
void remove_temporary(const std::string& temp_path) {
  ::unlink(temp_path.c_str());
  untrack_temporary_file(temp_path.c_str());
}

// A short phrase for errno, for the line that names a failed output.
std::string reason_for(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "access denied";
    case EBUSY:
    case ETXTBSY:
      return "in use by another program";
    case ENOSPC:
      return "no space left on the device";
    case EROFS:
      return "read-only file system";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

// Writes a special target's bytes to it directly.
int write_directly(const OutputTarget& target, const StagedOutput& staged, std::string* reason) {
  int fd = ::open(target.final_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  bool ok = fd >= 0 && write_all(fd, staged.direct.data(), staged.direct.size());
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok)
    *reason = reason_for(error);
  return ok ? kCommitOk : kCommitFailed;
}

// What same_output_file compares: identity for existing regular files, the
// directory's identity and the name for missing ones.
struct Identity {
  bool exists = false;   // something lies at the path
  bool regular = false;  // and it is a regular file
  dev_t device = 0;      // of the file, or of its directory when missing
  ino_t inode = 0;
  std::string name;      // the last component, when missing
  bool known = false;    // the identity could be read
};

Identity identity_of(const char* path) {
  Identity identity;
  std::string final;
  if (follow_links(path, &final) == kFollowBroken)
    final = path;
  struct stat info;
  if (::stat(final.c_str(), &info) == 0) {
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.known = true;
    return identity;
  }
  if (::stat(directory_of(final).c_str(), &info) == 0) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.name = name_of(final);
    identity.known = true;
  }
  return identity;
}

}  // namespace

int check_output_target(const char* path, OutputTarget* target) {
  *target = OutputTarget();
  target->path = path;
  if (path[0] == '\0')
    return kTargetUnwritable;
  int followed = follow_links(target->path, &target->final_path);
  if (followed == kTargetUnsafeLink)
    return kTargetUnsafeLink;
  if (followed != kTargetOk)
    return kTargetUnwritable;
  std::string directory = directory_of(target->final_path);
  struct stat info;
  if (::stat(target->final_path.c_str(), &info) != 0) {
    if (errno != ENOENT)
      return kTargetUnwritable;
    target->kind = TargetKind::kMissing;
    return directory_writable(directory) ? kTargetOk : kTargetUnwritable;
  }
  if (S_ISDIR(info.st_mode))
    return kTargetUnwritable;
  if (!S_ISREG(info.st_mode)) {
    target->kind = TargetKind::kSpecial;
    return ::access(target->final_path.c_str(), W_OK) == 0 ? kTargetOk : kTargetUnwritable;
  }
  target->kind = TargetKind::kRegular;
  bool replaceable = ::access(target->final_path.c_str(), W_OK) == 0 &&
                     directory_writable(directory) && may_replace_in(info, directory);
  return replaceable ? kTargetOk : kTargetUnwritable;
}

bool stage_output(const OutputTarget& target, const void* data, std::size_t size,
                  StagedOutput* staged) {
  discard_output(staged);
  const char* bytes = static_cast<const char*>(data);
  if (target.kind == TargetKind::kSpecial) {
    staged->direct.assign(bytes, size);
    staged->staged = true;
    return true;
  }
  std::string temp_path;
  int fd = create_temporary(target, &temp_path);
  if (fd < 0)
    return false;
  bool ok = copy_ownership(fd, target) && write_all(fd, bytes, size);
  if (ok && fault_now(FaultPoint::kFlush)) {
    errno = EIO;
    ok = false;
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    int error = errno;
    remove_temporary(temp_path);
    errno = error;
    return false;
  }
  staged->temp_path = temp_path;
  staged->staged = true;
  return true;
}

int commit_output(const OutputTarget& target, StagedOutput* staged, std::string* reason) {
  if (!staged->staged) {
    *reason = "nothing was written";
    return kCommitFailed;
  }
  if (target.kind == TargetKind::kSpecial) {
    int result = write_directly(target, *staged, reason);
    discard_output(staged);
    return result;
  }
  bool renamed = false;
  if (fault_now(FaultPoint::kRename))
    errno = EACCES;
  else
    renamed = ::rename(staged->temp_path.c_str(), target.final_path.c_str()) == 0;
  if (!renamed) {
    *reason = reason_for(errno);
    discard_output(staged);
    return kCommitFailed;
  }
  untrack_temporary_file(staged->temp_path.c_str());
  *staged = StagedOutput();
  return kCommitOk;
}

void discard_output(StagedOutput* staged) {
  if (!staged->temp_path.empty())
    remove_temporary(staged->temp_path);
  *staged = StagedOutput();
}

bool same_output_file(const char* a, const char* b) {
  Identity first = identity_of(a);
  Identity second = identity_of(b);
  if (!first.known || !second.known || first.exists != second.exists)
    return false;
  if (first.exists && (!first.regular || !second.regular))
    return false;
  return first.device == second.device && first.inode == second.inode &&
         first.name == second.name;
}
