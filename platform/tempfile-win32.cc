#include "platform/tempfile.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/wide_path-win32.h"

namespace {

// Bytes get_temp_file_name may write, with the NUL: the buffer size every
// caller is promised, though the UTF-8 form of a path may be three times its
// UTF-16 length.
constexpr std::size_t kTempFileNameSize = 260;

// Copies text and its NUL into buffer when they fit size bytes.
bool copy_out(const std::string& text, char* buffer, std::size_t size) {
  if (text.size() + 1 > size)
    return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

std::uint32_t get_temp_path(std::uint32_t size, char* buffer) {
  wchar_t wide[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH)
    return 0;
  std::string path = wide_to_utf8(std::wstring_view(wide, length));
  if (!copy_out(path, buffer, size))
    return static_cast<std::uint32_t>(path.size() + 1);
  return static_cast<std::uint32_t>(path.size());
}

std::uint32_t get_temp_file_name(const char* dir, const char* prefix, std::uint32_t unique,
                                 char* path) {
  wchar_t wide[MAX_PATH];
  std::uint32_t number = GetTempFileNameW(utf8_to_wide(dir).c_str(),
                                          utf8_to_wide(prefix != nullptr ? prefix : "").c_str(),
                                          unique, wide);
  if (number == 0)
    return 0;
  if (copy_out(wide_to_utf8(wide), path, kTempFileNameSize))
    return number;
  // The name does not fit the caller's buffer: the file made for it goes.
  if (unique == 0)
    DeleteFileW(wide);
  return 0;
}

bool file_exists(const char* path) {
  return GetFileAttributesW(system_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

const char* temp_directory_problem(const char* dir) {
  std::wstring folder = system_path(dir);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return "does not exist";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return "is not a folder";
  // The attributes of a folder do not say whether files may be made in it:
  // make one that goes again when it is closed.
  if (!folder.empty() && folder.back() != L'\\')
    folder += L'\\';
  for (DWORD tick = GetTickCount(), tries = 0; tries < 16; ++tries) {
    std::wstring probe = folder + L"tvp" + std::to_wstring(tick + tries) + L".tmp";
    HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return nullptr;
    }
    if (GetLastError() != ERROR_FILE_EXISTS)
      return "is not writable";
  }
  return nullptr;
}

bool directory_exists(const char* path) {
  DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int create_new_file(const char* path) {
  HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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
