#ifndef TABVET_PLATFORM_OUTPUTS_H_
#define TABVET_PLATFORM_OUTPUTS_H_

#include <cstddef>
#include <string>

// Output files, replaced whole and only at the end of a run. A run checks each
// target before anything is written (check_output_target), writes each new
// content completely to a temporary file beside its target (stage_output), and
// only when every output is staged moves them into place one after the other
// (commit_output). Until then no output exists that did not exist before and
// every existing one keeps its content; a run that stops early removes its
// temporary files (discard_output).
//
// A target that is a symbolic link has the file it points to replaced, and its
// temporary file lies beside that file. A target that is no regular file (a
// device, a FIFO, /dev/stdout; CON and NUL on Windows) is written directly at
// commit, without a temporary file. Paths are narrow text as in files.h.

// What lies at an output path, links followed.
enum class TargetKind {
  kMissing,  // nothing yet: the commit creates a regular file
  kRegular,  // a regular file: replaced through a temporary file
  kSpecial,  // a device, a FIFO or the like: written directly
};

// An output path and where its content goes.
struct OutputTarget {
  std::string path;        // the path as given, for messages
  std::string final_path;  // the file written: links followed
  TargetKind kind = TargetKind::kMissing;
};

// Results of check_output_target.
constexpr int kTargetOk = 0;
constexpr int kTargetUnwritable = 1;  // nothing can be created or replaced at the path
constexpr int kTargetUnsafeLink = 2;  // a link in a shared sticky directory, owned by another user
constexpr int kTargetInUse = 3;       // an existing file another program holds and will not let go

/// Looks at what lies at path and whether it can be replaced: a missing file
/// needs a directory this process may create files in; an existing regular
/// file must be writable and replaceable there (a rename into a sticky
/// directory needs the file or the directory to be ours; on Windows the file
/// must open for deletion, and kTargetInUse says another program holds it); a
/// directory is never an output. Creates and
/// changes nothing. Fills *target and returns kTargetOk, or a kTarget* failure.
int check_output_target(const char* path, OutputTarget* target);

// A staged output: its new content, waiting for the commit.
struct StagedOutput {
  std::string temp_path;  // the complete temporary file; empty when there is none
  std::string direct;     // the content of a special target, written at commit
  bool staged = false;    // stage_output succeeded and nothing has consumed it
};

/// Writes the size bytes at data completely to a new temporary file beside
/// target.final_path (named so that it always fits the file system's limits),
/// flushed to the disk, with the target's permissions and, where the process
/// may set them, its owner and group. A special target keeps the bytes in
/// memory instead. On failure removes what it made and returns false.
bool stage_output(const OutputTarget& target, const void* data, std::size_t size,
                  StagedOutput* staged);

// Results of commit_output.
constexpr int kCommitOk = 0;
constexpr int kCommitFailed = 1;  // the target keeps its old content; *reason says why

/// Moves a staged output into place: renames the temporary file over
/// target.final_path (on Windows keeping the replaced file's attributes,
/// security and streams), or writes a special target directly. On failure the
/// temporary file is removed, the target is as it was, and *reason holds a
/// short phrase such as "access denied" or "in use by another program".
int commit_output(const OutputTarget& target, StagedOutput* staged, std::string* reason);

/// Removes a staged output's temporary file, if any. Cannot fail.
void discard_output(StagedOutput* staged);

/// True when a and b name one file: by device and inode on POSIX, by volume
/// and file index on Windows, links followed. A path that does not exist is
/// the same as another only when that one does not exist either, their
/// directories are one and their names are equal as the file system compares
/// them (without regard to case on Windows). Files that are not regular (a
/// device, a FIFO) are never the same as anything: writing to them twice loses
/// nothing.
bool same_output_file(const char* a, const char* b);

#endif  // TABVET_PLATFORM_OUTPUTS_H_
