#include "platform/outputs.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "platform/faults.h"
#include "platform/interrupt.h"
#include "platform/wide_path-win32.h"

// A file's identity is its volume's serial number and its index on that
// volume; names compare as the file system compares them, without regard to
// case. Replacing an existing file goes through ReplaceFileW, which keeps what
// belongs to the file rather than to its content: attributes, security and
// alternate streams.

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr wchar_t kTempPrefix[] = L"tv";
constexpr wchar_t kTempExtension[] = L".tmp";
constexpr int kNameTries = 1000;            // temporary names tried before giving up
constexpr DWORD kFileChunk = 1u << 30;      // bytes written to a file at once
constexpr DWORD kDeviceChunk = 1u << 15;    // to a device: old consoles refuse large writes
constexpr std::uint32_t kNameStep = 0x9E3779B9u;  // spreads the names of one process
// Attributes that belong to the file, which a replacement keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A system error and how a message names it.
struct ErrorReason {
  DWORD error;
  const char* reason;
};

constexpr ErrorReason kErrorReasons[] = {
    {ERROR_SHARING_VIOLATION, "in use by another program"},
    {ERROR_LOCK_VIOLATION, "in use by another program"},
    {ERROR_USER_MAPPED_FILE, "in use by another program"},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, "in use by another program"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_WRITE_PROTECT, "the disk is write-protected"},
    {ERROR_DISK_FULL, "no space left on the device"},
    {ERROR_HANDLE_DISK_FULL, "no space left on the device"},
    {ERROR_FILE_NOT_FOUND, "the folder or file is gone"},
    {ERROR_PATH_NOT_FOUND, "the folder or file is gone"},
    {ERROR_FILENAME_EXCED_RANGE, "the path is too long"},
    {ERROR_INVALID_HANDLE, "the device cannot be opened"},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, "the new file could not take its place"},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "the new file could not take its place"},
};

// The module's state: where the next temporary name starts.
struct OutputsState {
  std::uint32_t next_name = 0;  // 0 until the first name, then the last number tried
};

OutputsState g_outputs;

// A file by identity.
struct FileIdentity {
  DWORD volume = 0;      // the volume's serial number
  DWORD index_high = 0;  // the file's index on the volume
  DWORD index_low = 0;
};

// What lies at a path that exists.
struct Lookup {
  bool on_disk = false;     // it is a file or folder of a file system, not a device
  bool identified = false;  // the system told its identity and attributes
  bool directory = false;
  DWORD attributes = 0;  // the file's attributes, links followed
  FileIdentity identity;
};

// The phrase for a system error.
std::string reason_for(DWORD error) {
  for (const ErrorReason& known : kErrorReasons) {
    if (known.error == error)
      return known.reason;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "system error %lu", static_cast<unsigned long>(error));
  return text;
}

// True for a path the system takes as a device: CON, NUL, COM1, "nul.txt",
// \\.\pipe\x. The system's own path rules say so, as \\.\ in front.
bool is_device(const char* path) {
  std::wstring full = full_path(utf8_to_wide(path));
  return full.size() >= 4 && full.compare(0, 4, L"\\\\.\\") == 0;
}

// Opens path with access, sharing everything, links followed; a folder too.
HANDLE open_existing(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Looks at what lies at a system path. Fills *lookup; false when the path
// cannot be opened, with the system's error set.
bool look_up(const std::wstring& path, Lookup* lookup) {
  HANDLE handle = open_existing(path, 0);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info{};
  lookup->on_disk = GetFileType(handle) == FILE_TYPE_DISK;
  lookup->identified = lookup->on_disk && GetFileInformationByHandle(handle, &info);
  lookup->directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  lookup->attributes = info.dwFileAttributes;
  lookup->identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  CloseHandle(handle);
  return true;
}

bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

// A full path's folder (with its separator for a root, "C:\") and last name.
void split_full_path(const std::wstring& full, std::wstring* folder, std::wstring* name) {
  std::size_t slash = full.find_last_of(L'\\');
  if (slash == std::wstring::npos) {
    folder->clear();
    *name = full;
    return;
  }
  bool root = slash == 0 || full[slash - 1] == L':' || full[slash - 1] == L'?';
  *folder = full.substr(0, root ? slash + 1 : slash);
  *name = full.substr(slash + 1);
}

// A full path in the form the file calls take.
std::wstring system_form(const std::wstring& full) {
  return full.size() < kPlainPathLimit ? full : extended_path(full);
}

// The folder of a UTF-8 path, in the form the file calls take.
std::wstring folder_of(const std::string& path) {
  std::wstring folder;
  std::wstring name;
  split_full_path(full_path(utf8_to_wide(path)), &folder, &name);
  return system_form(folder);
}

// True when this process may create files in folder (opening it for
// FILE_ADD_FILE asks the folder's security exactly that, and creates nothing).
bool can_add_file(const std::wstring& folder) {
  HANDLE handle = open_existing(folder, FILE_ADD_FILE);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when the file at path opens for deletion: no other program holds it
// open without letting it be deleted, and this process may remove it.
bool can_delete(const std::wstring& path) {
  HANDLE handle = open_existing(path, DELETE);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(handle);
  return true;
}

// The file a link at path leads to, as UTF-8 (\\?\ form); empty when path is
// no link or the system cannot say.
std::string link_target(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return std::string();
  HANDLE handle = open_existing(path, 0);
  if (handle == INVALID_HANDLE_VALUE)
    return std::string();
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, target.data(), MAX_PATH, 0);
  if (length >= MAX_PATH) {
    target.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, target.data(), length + 1, 0);
  }
  CloseHandle(handle);
  target.resize(length < target.size() ? length : 0);
  return wide_to_utf8(target);
}

// Checks an existing file for check_output_target. A refusal leaves the
// system's error that says why.
int check_existing(const Lookup& lookup, OutputTarget* target) {
  if (!lookup.on_disk) {
    target->kind = TargetKind::kSpecial;
    return kTargetOk;
  }
  if (lookup.directory || (lookup.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return kTargetUnwritable;
  }
  std::string linked = link_target(system_path(target->path));
  if (!linked.empty())
    target->final_path = linked;
  target->kind = TargetKind::kRegular;
  if (!can_delete(system_path(target->final_path))) {
    DWORD error = GetLastError();
    bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    return held ? kTargetInUse : kTargetUnwritable;
  }
  return can_add_file(folder_of(target->final_path)) ? kTargetOk : kTargetUnwritable;
}

// Opens a device for writing, as other programs may write it too.
HANDLE open_device(const std::string& path) {
  return CreateFileW(utf8_to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Checks a device for check_output_target: it must open for writing.
int check_device(OutputTarget* target) {
  target->kind = TargetKind::kSpecial;
  HANDLE handle = open_device(target->path);
  if (handle == INVALID_HANDLE_VALUE)
    return kTargetUnwritable;
  CloseHandle(handle);
  return kTargetOk;
}

// A fresh number for a temporary name: the clock and the process in the first,
// then steps that spread the numbers.
std::uint32_t next_name_number() {
  if (g_outputs.next_name == 0)
    g_outputs.next_name = GetTickCount() ^ (GetCurrentProcessId() << 16);
  g_outputs.next_name += kNameStep;
  return g_outputs.next_name;
}

// A name in folder that nothing has yet: tvXXXXXXXX.tmp, fourteen characters
// whatever the target is called, so it always fits where the target does.
std::wstring temp_name(const std::wstring& folder) {
  wchar_t number[16];
  std::swprintf(number, std::size(number), L"%08X", static_cast<unsigned>(next_name_number()));
  std::wstring name = folder;
  if (!name.empty() && name.back() != L'\\')
    name += L'\\';
  return name + kTempPrefix + number + kTempExtension;
}

// Creates a new temporary file in folder, open for writing; it may be deleted
// while open, so the interrupt handler can remove it. Invalid on failure.
HANDLE create_temp(const std::wstring& folder, std::wstring* path) {
  if (fault_now(FaultPoint::kTempCreate)) {
    SetLastError(ERROR_DISK_FULL);
    return INVALID_HANDLE_VALUE;
  }
  for (int tries = 0; tries < kNameTries; ++tries) {
    *path = temp_name(folder);
    HANDLE handle = CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
      return handle;
  }
  return INVALID_HANDLE_VALUE;
}

// Writes size bytes to handle, at most chunk at a time. False on any failure.
bool write_all(HANDLE handle, const void* data, std::size_t size, DWORD chunk) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (fault_now(FaultPoint::kWrite)) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    DWORD piece = size > chunk ? chunk : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, piece, &written, nullptr) || written == 0)
      return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// Flushes handle's data to the disk.
bool flush(HANDLE handle) {
  if (fault_now(FaultPoint::kFlush)) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return FlushFileBuffers(handle) != 0;
}

// Writes a special target's bytes straight to it.
bool write_direct(const std::string& path, const std::string& bytes) {
  HANDLE handle = open_device(path);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  bool written = write_all(handle, bytes.data(), bytes.size(), kDeviceChunk);
  DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return written;
}

// Gives the replaced file's own attributes back to its replacement where the
// system's replace left them out (Wine's ReplaceFileW takes the new file's).
void keep_attributes(const std::wstring& path, DWORD old_attributes) {
  DWORD now = GetFileAttributesW(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES || ((now ^ old_attributes) & kKeptAttributes) == 0)
    return;
  DWORD wanted = old_attributes & kKeptAttributes;
  SetFileAttributesW(path.c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL);
}

// Replaces the file at target with temp. The old file is first moved to a
// backup name of ours: when the new one then cannot take its place, the old
// one goes back, and on success the backup is removed.
bool replace_existing(const std::wstring& target, const std::wstring& temp) {
  DWORD old_attributes = GetFileAttributesW(target.c_str());
  std::wstring folder;
  std::wstring name;
  split_full_path(full_path(target), &folder, &name);
  std::wstring backup = temp_name(system_form(folder));
  while (GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES)
    backup = temp_name(system_form(folder));
  if (!ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_WRITE_THROUGH,
                    nullptr, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    SetLastError(error);
    return false;
  }
  DeleteFileW(backup.c_str());
  keep_attributes(target, old_attributes);
  return true;
}

// Moves temp to target, where nothing was at the check.
bool move_new(const std::wstring& target, const std::wstring& temp) {
  return MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Moves a staged temporary file into place. False with the system's error set.
bool move_into_place(const OutputTarget& target, const std::wstring& temp) {
  if (fault_now(FaultPoint::kRename)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::wstring final_path = system_path(target.final_path);
  if (target.kind != TargetKind::kRegular)
    return move_new(final_path, temp);
  if (replace_existing(final_path, temp))
    return true;
  // A file removed since the check leaves nothing to replace.
  if (GetLastError() == ERROR_FILE_NOT_FOUND &&
      GetFileAttributesW(final_path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return move_new(final_path, temp);
  return false;
}

// Forgets a staged output's temporary file and content.
void clear_staged(StagedOutput* staged) {
  if (!staged->temp_path.empty())
    untrack_temporary_file(staged->temp_path.c_str());
  *staged = StagedOutput();
}

// True when two files that exist are one: by identity, as far as the system
// tells it.
bool same_file(const Lookup& a, const Lookup& b) {
  return a.identified && b.identified && same_identity(a.identity, b.identity);
}

// True when two paths where nothing exists yet would name one file: their
// names are equal without regard to case, and their folders are one (by
// identity, or by their full paths where a folder cannot be looked at).
bool same_new_file(const char* a, const char* b) {
  std::wstring folder_a, name_a, folder_b, name_b;
  split_full_path(full_path(utf8_to_wide(a)), &folder_a, &name_a);
  split_full_path(full_path(utf8_to_wide(b)), &folder_b, &name_b);
  if (CompareStringOrdinal(name_a.c_str(), -1, name_b.c_str(), -1, TRUE) != CSTR_EQUAL)
    return false;
  Lookup first;
  Lookup second;
  if (look_up(system_form(folder_a), &first) && look_up(system_form(folder_b), &second) &&
      first.identified && second.identified)
    return same_identity(first.identity, second.identity);
  return CompareStringOrdinal(folder_a.c_str(), -1, folder_b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int check_output_target(const char* path, OutputTarget* target) {
  *target = OutputTarget();
  target->path = path;
  target->final_path = path;
  if (is_device(path))
    return check_device(target);
  Lookup lookup;
  if (look_up(system_path(path), &lookup))
    return check_existing(lookup, target);
  if (GetLastError() != ERROR_FILE_NOT_FOUND)
    return kTargetUnwritable;
  target->kind = TargetKind::kMissing;
  return can_add_file(folder_of(target->path)) ? kTargetOk : kTargetUnwritable;
}

bool stage_output(const OutputTarget& target, const void* data, std::size_t size,
                  StagedOutput* staged) {
  discard_output(staged);
  if (target.kind == TargetKind::kSpecial) {
    staged->direct.assign(static_cast<const char*>(data), size);
    staged->staged = true;
    return true;
  }
  std::wstring temp;
  HANDLE handle = create_temp(folder_of(target.final_path), &temp);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  std::string temp_utf8 = wide_to_utf8(temp);
  track_temporary_file(temp_utf8.c_str());
  bool written = write_all(handle, data, size, kFileChunk) && flush(handle);
  written = CloseHandle(handle) && written;
  if (!written) {
    DeleteFileW(temp.c_str());
    untrack_temporary_file(temp_utf8.c_str());
    return false;
  }
  staged->temp_path = temp_utf8;
  staged->staged = true;
  return true;
}

int commit_output(const OutputTarget& target, StagedOutput* staged, std::string* reason) {
  if (!staged->staged) {
    *reason = "nothing was written";
    return kCommitFailed;
  }
  bool moved = target.kind == TargetKind::kSpecial
                   ? write_direct(target.final_path, staged->direct)
                   : move_into_place(target, utf8_to_wide(staged->temp_path));
  if (moved) {
    clear_staged(staged);
    return kCommitOk;
  }
  *reason = reason_for(GetLastError());
  discard_output(staged);
  return kCommitFailed;
}

void discard_output(StagedOutput* staged) {
  if (!staged->temp_path.empty())
    DeleteFileW(utf8_to_wide(staged->temp_path).c_str());
  clear_staged(staged);
}

bool same_output_file(const char* a, const char* b) {
  if (is_device(a) || is_device(b))
    return false;
  Lookup first;
  Lookup second;
  bool first_exists = look_up(system_path(a), &first);
  bool second_exists = look_up(system_path(b), &second);
  if (first_exists || second_exists)
    return first_exists && second_exists && same_file(first, second);
  return same_new_file(a, b);
}
