#include "os/security/MachinePolicy.h"

#include <windows.h>

#include "os/WideText.h"

namespace {
constexpr DWORD kMaxValues = 1000;
constexpr DWORD kMaxValueChars = 2048;
}  // namespace

std::vector<std::string> MachinePolicyList(const std::string& key) {
  std::vector<std::string> texts;
  HKEY handle = nullptr;
  const std::wstring path = L"SOFTWARE\\Policies\\" + WideFromUtf8(key);
  // Policies are not redirected for 32-bit programs; the same key serves
  // both halves.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return texts;
  for (DWORD i = 0; i < kMaxValues; ++i) {
    wchar_t name[256];
    DWORD nameChars = 256;
    DWORD type = 0;
    std::wstring data(kMaxValueChars + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(kMaxValueChars * sizeof(wchar_t));
    const LONG rc = RegEnumValueW(handle, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &bytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    data.resize(bytes / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    texts.push_back(Utf8FromWide(data));
  }
  RegCloseKey(handle);
  return texts;
}
