#include "os/files/NetworkDriveTable.h"

#include <windows.h>

#include <winnetwk.h>

#include <memory>

namespace {

// Batches of entries are fetched into a buffer of this size.
constexpr DWORD kBatchBytes = 2048;

}  // namespace

namespace NetworkDriveTable {

std::vector<Entry> Connected() {
  std::vector<Entry> entries;
  HANDLE enumeration = nullptr;
  if (WNetOpenEnumW(RESOURCE_CONNECTED, RESOURCETYPE_DISK, 0, nullptr, &enumeration) != NO_ERROR)
    return entries;
  // NETRESOURCEW holds pointers: keep the buffer aligned for them.
  std::unique_ptr<NETRESOURCEW[]> buffer(
      new NETRESOURCEW[(kBatchBytes + sizeof(NETRESOURCEW) - 1) / sizeof(NETRESOURCEW)]);
  for (;;) {
    DWORD count = static_cast<DWORD>(-1);  // as many as fit
    DWORD size = kBatchBytes;
    const DWORD rc = WNetEnumResourceW(enumeration, &count, buffer.get(), &size);
    if (rc != NO_ERROR) break;  // ERROR_NO_MORE_ITEMS, or any failure
    for (DWORD i = 0; i < count; ++i) {
      const NETRESOURCEW& r = buffer[i];
      if (!r.lpLocalName || !*r.lpLocalName) continue;
      entries.push_back({wxString(r.lpLocalName), wxString(r.lpRemoteName ? r.lpRemoteName : L"")});
    }
  }
  WNetCloseEnum(enumeration);
  return entries;
}

}  // namespace NetworkDriveTable
