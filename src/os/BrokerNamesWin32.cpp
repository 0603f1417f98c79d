#include "os/BrokerNames.h"

#include <windows.h>

#include "os/WideText.h"

namespace BrokerNames {

std::string SessionSuffix(std::uint32_t session) { return session <= 1 ? std::string() : "-" + std::to_string(session); }

std::uint32_t OwnSession() {
  DWORD session = 0;
  return ProcessIdToSessionId(GetCurrentProcessId(), &session) ? session : 0;
}

std::string Presence() { return "Global\\Quendal File Service Broker-UNIQUE2" + SessionSuffix(OwnSession()); }

std::string Pipe() { return "\\\\.\\pipe\\QFSB2" + SessionSuffix(OwnSession()); }

std::string DataBlock() { return "Global\\7777777" + SessionSuffix(OwnSession()); }

std::string Program() {
  wchar_t dir[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return std::string();
  return Utf8FromWide(std::wstring(dir, n) + L"\\quensvc.exe");
}

}  // namespace BrokerNames
