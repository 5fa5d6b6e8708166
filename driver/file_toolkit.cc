#include "driver/file_toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "platform/files.h"
#include "platform/outputs.h"

namespace {

// The toolkit component is chosen by its class name, a setting read from the
// environment variable below; the plain file layer is the one this program
// brings. Any other class cannot be created, as a missing component could not.
constexpr const char* kToolkitClassVariable = "TABVET_FILE_TOOLKIT";
constexpr const char* kPlainToolkitClass = "plain";
constexpr const char* kToolkitFailureText = "QFINIT, Unable to initialize QF toolkit";

// One open file of the toolkit.
struct ToolkitFile {
  bool in_use = false;          // the slot holds an open file
  bool writing = false;         // opened for writing (flags 1 or 2)
  bool text_mode = false;       // no binary flag: CRLF line ends on Windows
  std::FILE* stream = nullptr;  // the file read from, when reading
  OutputTarget target;          // the file written to, when writing
  StagedOutput staged;          // its new content, once written
  std::vector<char> content;    // everything written so far, when writing and held here
  bool content_on_disk = false; // the content is only in the staged file (see ft_write)
  std::size_t disk_size = 0;    // its size then
  std::size_t position = 0;     // where the next write lands, when writing
};

// A closed write handle's output, waiting for ft_commit.
struct WaitingOutput {
  OutputTarget target;
  StagedOutput staged;
};

// The toolkit instance: its reference count, its open files by handle and the
// outputs waiting to be put in place.
struct ToolkitState {
  int references = 0;                   // 0: no instance held
  std::vector<ToolkitFile> files;       // indexed by handle
  std::vector<WaitingOutput> waiting;   // in the order their handles closed
};

ToolkitState g_toolkit;

ToolkitFile* file_for(std::int32_t handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= g_toolkit.files.size())
    return nullptr;
  ToolkitFile* file = &g_toolkit.files[static_cast<std::size_t>(handle)];
  return file->in_use ? file : nullptr;
}

std::int32_t new_handle() {
  for (std::size_t i = 0; i < g_toolkit.files.size(); ++i) {
    if (!g_toolkit.files[i].in_use)
      return static_cast<std::int32_t>(i);
  }
  g_toolkit.files.emplace_back();
  return static_cast<std::int32_t>(g_toolkit.files.size() - 1);
}

bool component_available() {
  const char* wanted = std::getenv(kToolkitClassVariable);
  return wanted == nullptr || wanted[0] == '\0' || std::strcmp(wanted, kPlainToolkitClass) == 0;
}

// Stages size bytes at data as the whole content of a write handle. Text-mode
// files get CRLF line ends on Windows, as the runtime's text-mode write gives
// them there; every other content goes out as it is, without a copy, since
// compiled files and listings run to many megabytes.
bool put_on_disk(ToolkitFile* file, const char* data, std::size_t size) {
#ifdef _WIN32
  if (file->text_mode) {
    std::vector<char> converted;
    converted.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n')
        converted.push_back('\r');
      converted.push_back(data[i]);
    }
    return stage_output(file->target, converted.data(), converted.size(), &file->staged);
  }
#endif
  return stage_output(file->target, data, size, &file->staged);
}

// Reads a staged content back: from its temporary file, or from memory for a
// target written directly.
bool read_staged(const StagedOutput& staged, std::vector<char>* bytes) {
  if (staged.temp_path.empty()) {
    bytes->assign(staged.direct.begin(), staged.direct.end());
    return true;
  }
  std::FILE* stream = open_file(staged.temp_path.c_str(), "rb");
  if (stream == nullptr)
    return false;
  bool read = std::fread(bytes->data(), 1, bytes->size(), stream) == bytes->size();
  std::fclose(stream);
  return read;
}

// Brings the content that a first write left only in the staged file back
// into the handle, for a later write that changes part of it. Undoes the CRLF
// line ends a text-mode file got on Windows.
bool load_from_disk(ToolkitFile* file) {
  std::vector<char> bytes(file->disk_size);
  if (!read_staged(file->staged, &bytes))
    return false;
#ifdef _WIN32
  if (file->text_mode) {
    std::vector<char> plain;
    plain.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
        plain.push_back(bytes[i]);
    }
    bytes.swap(plain);
  }
#endif
  file->content.swap(bytes);
  file->content_on_disk = false;
  return true;
}

// Size of the content of a write handle, wherever it is held.
std::size_t content_size(const ToolkitFile& file) {
  return file.content_on_disk ? file.disk_size : file.content.size();
}

}  // namespace

int init_file_toolkit() {
  if (g_toolkit.references == 0 && !component_available()) {
    print_text(kToolkitFailureText, 0);
    return -1;
  }
  ++g_toolkit.references;
  return 0;
}

int release_file_toolkit() {
  if (g_toolkit.references > 0 && --g_toolkit.references == 0) {
    ft_discard();
    g_toolkit.files.clear();
  }
  return 0;
}

std::int32_t ft_open(std::int32_t, const char* path, std::int32_t flags) {
  if (g_toolkit.references == 0 || path == nullptr)
    return -1;
  bool writing = (flags & (kOpenWriteOnly | kOpenReadWrite)) != 0;
  ToolkitFile opened;
  opened.in_use = true;
  opened.writing = writing;
  opened.text_mode = (flags & kOpenBinary) == 0;
  if (writing) {
    // Nothing on disk changes before the commit: the open only learns
    // whether the output can be made there. Without the create flag the file
    // must exist already.
    if (check_output_target(path, &opened.target) != kTargetOk)
      return -1;
    if ((flags & kOpenCreate) == 0 && opened.target.kind == TargetKind::kMissing)
      return -1;
  } else {
    opened.stream = open_file(path, "rb");
    if (opened.stream == nullptr)
      return -1;
  }
  std::int32_t handle = new_handle();
  g_toolkit.files[static_cast<std::size_t>(handle)] = std::move(opened);
  return handle;
}

void ft_close(std::int32_t handle) {
  ToolkitFile* file = file_for(handle);
  if (file == nullptr)
    return;
  if (file->stream != nullptr)
    std::fclose(file->stream);
  if (file->staged.staged) {
    // A later output for the same file replaces an earlier one that waits.
    std::vector<WaitingOutput>& waiting = g_toolkit.waiting;
    for (std::size_t i = 0; i < waiting.size();) {
      if (waiting[i].target.final_path == file->target.final_path) {
        discard_output(&waiting[i].staged);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    waiting.push_back(WaitingOutput{file->target, file->staged});
  }
  *file = ToolkitFile();
}

std::int32_t ft_read(std::int32_t handle, void* buffer, std::int32_t count) {
  ToolkitFile* file = file_for(handle);
  if (file == nullptr || file->writing || count < 0)
    return -1;
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), file->stream);
  // A read that fails is no end of the file: the caller must not take what
  // came before for the whole.
  if (got == 0 && std::ferror(file->stream) != 0)
    return -1;
  return static_cast<std::int32_t>(got);
}

std::int32_t ft_write(std::int32_t handle, const void* buffer, std::int32_t count) {
  ToolkitFile* file = file_for(handle);
  if (file == nullptr || !file->writing || count < 0)
    return -1;
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t length = static_cast<std::size_t>(count);
  // Every write stages the whole content afresh, so the output never holds a
  // part of it, nor stale bytes of an older, longer content.
  if (file->position == 0 && content_size(*file) <= length) {
    // The write replaces everything: it goes to disk straight from the
    // caller's bytes, and the handle keeps no copy of a content that may run
    // to many megabytes. A later write reads it back first.
    if (!put_on_disk(file, length > 0 ? bytes : "", length))
      return -1;
    file->content.clear();
    file->content.shrink_to_fit();
    file->content_on_disk = true;
    file->disk_size = length;
    file->position = length;
    return count;
  }
  if (file->content_on_disk && !load_from_disk(file))
    return -1;
  std::size_t end = file->position + length;
  if (end > file->content.size())
    file->content.resize(end);
  if (count > 0)
    std::memcpy(file->content.data() + file->position, bytes, length);
  file->position = end;
  if (!put_on_disk(file, file->content.data(), file->content.size()))
    return -1;
  return count;
}

bool ft_size_hint(std::int32_t handle, std::uint64_t* size) {
  ToolkitFile* file = file_for(handle);
  return file != nullptr && file->stream != nullptr && regular_file_size(file->stream, size);
}

int ft_commit(CommitFailure* failure) {
  std::vector<WaitingOutput> waiting;
  waiting.swap(g_toolkit.waiting);
  int result = 0;
  for (WaitingOutput& output : waiting) {
    if (result != 0) {
      discard_output(&output.staged);
      continue;
    }
    std::string reason;
    if (commit_output(output.target, &output.staged, &reason) == kCommitOk) {
      failure->replaced.push_back(output.target.path);
      continue;
    }
    failure->path = output.target.path;
    failure->reason = reason;
    result = -1;
  }
  if (result == 0)
    failure->replaced.clear();
  return result;
}

void ft_discard() {
  // Closing the handles still open puts what they wrote among the waiting
  // outputs, which then all go at once.
  for (std::size_t i = 0; i < g_toolkit.files.size(); ++i)
    ft_close(static_cast<std::int32_t>(i));
  for (WaitingOutput& output : g_toolkit.waiting)
    discard_output(&output.staged);
  g_toolkit.waiting.clear();
}
