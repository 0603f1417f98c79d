// Helpers for the platform tests of the Windows build: unique names and a
// private temporary folder, made with the toolkit and the standard library,
// and what the system under the tests holds a pipe server to.
#pragma once
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <windows.h>

#include <wx/utils.h>

// Unique per process and call, so test programs can run side by side. Wine
// hands out the same process ids run after run: a random part keeps names
// apart from what a stopped run left behind.
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  return "quen_test_" + std::to_string(wxGetProcessId()) + "_" + std::to_string(salt) + "_" +
         std::to_string(++counter) + "_" + tag;
}

// A fresh folder under the temp folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (int i = 0; i < 100 && !ec; ++i) {
      const std::filesystem::path path = base / UniqueName("dir");
      if (std::filesystem::create_directory(path, ec)) {
        m_path = path;
        return;
      }
    }
  }
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

// Whether a pipe server is held to the level its client allowed: a client
// that allows identification alone must not be acted as. Windows holds it;
// Wine hands every server the client's full token, so tests of that
// refusal cannot run there.
inline bool PipeServersHonourIdentificationOnly() {
  const std::string unique = UniqueName("sqos");
  const std::wstring name = L"\\\\.\\pipe\\" + std::wstring(unique.begin(), unique.end());
  HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                     512, 512, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) return true;
  HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  bool honoured = true;
  DWORD n = 0;
  char byte = 'x';
  if (client != INVALID_HANDLE_VALUE && ::WriteFile(client, &byte, 1, &n, nullptr) &&
      ::ReadFile(server, &byte, 1, &n, nullptr) && ::ImpersonateNamedPipeClient(server)) {
    HANDLE token = nullptr;
    SECURITY_IMPERSONATION_LEVEL level = SecurityIdentification;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      DWORD size = 0;
      ::GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
      ::CloseHandle(token);
    }
    ::RevertToSelf();
    honoured = level < SecurityImpersonation;
  }
  if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
  ::CloseHandle(server);
  return honoured;
}
