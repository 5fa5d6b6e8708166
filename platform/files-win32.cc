#include "platform/files.h"

#include <windows.h>

#include <string>

bool replace_file_contents(const char* path, const void* data, std::size_t size) {
  // The temporary file lies in the target's directory so the final move is a
  // rename on one volume.
  std::string target(path);
  std::string directory = ".";
  std::size_t slash = target.find_last_of("\\/");
  if (slash != std::string::npos)
    directory = target.substr(0, slash + 1);
  char temp[MAX_PATH + 1];
  if (GetTempFileNameA(directory.c_str(), "tv", 0, temp) == 0)
    return false;

  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(temp);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    ok = WriteFile(file, bytes, chunk, &written, nullptr) && written == chunk;
    bytes += chunk;
    size -= chunk;
  }
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileA(temp);
  return false;
}

bool create_file_if_missing(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return true;
  }
  return GetLastError() == ERROR_FILE_EXISTS && is_writable_file(path);
}

bool is_writable_file(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}
