#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/wide_path-win32.h"

namespace {

// What a stdio mode asks of the system and of the runtime's descriptor.
struct OpenMode {
  DWORD access;       // GENERIC_READ and/or GENERIC_WRITE
  DWORD disposition;  // OPEN_EXISTING, CREATE_ALWAYS or OPEN_ALWAYS
  int flags;          // _O_RDONLY, _O_WRONLY or _O_RDWR, _O_APPEND, _O_TEXT or _O_BINARY
};

// Reads "r", "w" or "a", then any of "+", "b", "t". False for another start.
bool parse_mode(const char* mode, OpenMode* open) {
  switch (mode[0]) {
    case 'r': *open = {GENERIC_READ, OPEN_EXISTING, _O_RDONLY}; break;
    case 'w': *open = {GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY}; break;
    case 'a': *open = {GENERIC_WRITE, OPEN_ALWAYS, _O_WRONLY | _O_APPEND}; break;
    default: return false;
  }
  bool binary = false;
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+') {
      open->access = GENERIC_READ | GENERIC_WRITE;
      open->flags = (open->flags & ~(_O_RDONLY | _O_WRONLY)) | _O_RDWR;
    }
    binary = binary || *c == 'b';
  }
  open->flags |= binary ? _O_BINARY : _O_TEXT;
  return true;
}

// The errno of the system error code of a failed open.
int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EINVAL;
  }
}

}  // namespace

// Opened through CreateFileW rather than _wfopen so that the file may be
// deleted while it is open (FILE_SHARE_DELETE): the interrupt handler removes
// a temporary pen table that the translator is still writing or the compile
// still reading, and the system drops it when the process ends.
std::FILE* open_file(const char* path, const char* mode) {
  OpenMode open{};
  if (path == nullptr || mode == nullptr || !parse_mode(mode, &open)) {
    errno = EINVAL;
    return nullptr;
  }
  HANDLE handle = CreateFileW(system_path(path).c_str(), open.access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              open.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_for(GetLastError());
    return nullptr;
  }
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), open.flags);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, mode);
  if (file == nullptr)
    _close(descriptor);
  return file;
}

bool remove_file(const char* path) {
  return DeleteFileW(system_path(path).c_str()) != 0;
}

bool regular_file_size(std::FILE* stream, std::uint64_t* size) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  LARGE_INTEGER bytes;
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handle, &bytes))
    return false;
  *size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}
