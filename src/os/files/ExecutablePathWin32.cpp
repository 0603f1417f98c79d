#include "os/files/ExecutablePath.h"

#include <windows.h>

#include "os/WideText.h"

std::string ExecutablePath() {
  // The buffer grows until the path fits: long paths exceed MAX_PATH.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      buffer.resize(n);
      return Utf8FromWide(buffer);
    }
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDir() {
  const std::string path = ExecutablePath();
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return std::string();
  // "C:\" keeps its backslash: "C:" alone names the drive's current folder.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}
