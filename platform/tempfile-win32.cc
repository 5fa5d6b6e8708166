#include "platform/tempfile.h"

#include <windows.h>

std::uint32_t get_temp_path(std::uint32_t size, char* buffer) {
  return GetTempPathA(size, buffer);
}

std::uint32_t get_temp_file_name(const char* dir, const char* prefix, std::uint32_t unique,
                                 char* path) {
  return GetTempFileNameA(dir, prefix, unique, path);
}

bool file_exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool directory_exists(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int create_new_file(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS ? kCreateFileExists : kCreateFileFailed;
  CloseHandle(file);
  return kCreateFileOk;
}

std::uint32_t get_tick_count() {
  return GetTickCount();
}

void sleep_milliseconds(std::uint32_t milliseconds) {
  Sleep(milliseconds);
}
