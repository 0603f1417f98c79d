#include "os/shared/BrokerNames.h"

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
  // A 32-bit module on 64-bit Windows names SysWOW64 itself, where its setup
  // put the broker: "runas" switches the file-system redirection off, so the
  // System32 it is told about would be the native one, without a broker.
  BOOL wow64 = FALSE;
  const UINT n = IsWow64Process(GetCurrentProcess(), &wow64) && wow64
                     ? GetSystemWow64DirectoryW(dir, MAX_PATH)
                     : GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return std::string();
  return Utf8FromWide(std::wstring(dir, n) + L"\\quensvc.exe");
}

}  // namespace BrokerNames
