#include "os/BrokerNames.h"

#include <windows.h>

#include "os/WideText.h"

namespace BrokerNames {

std::string Presence() { return "Global\\Quendal File Service Broker-UNIQUE2"; }

std::string Pipe() { return "\\\\.\\pipe\\QFSB2"; }

std::string DataBlock() { return "Global\\7777777"; }

std::string Program() {
  wchar_t dir[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return std::string();
  return Utf8FromWide(std::wstring(dir, n) + L"\\quensvc.exe");
}

}  // namespace BrokerNames
