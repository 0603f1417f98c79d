#include "os/files/NetworkPath.h"

#include <sys/vfs.h>

namespace {

// File system types (statfs f_type) that live on another machine.
constexpr long kNfs = 0x6969;
constexpr long kSmb = 0x517B;
constexpr long kCifs = static_cast<long>(0xFF534D42);
constexpr long kSmb2 = static_cast<long>(0xFE534D42);
constexpr long kCoda = 0x73757245;
constexpr long kAfs = 0x5346414F;
constexpr long kNcp = 0x564C;
constexpr long kCeph = 0x00C36400;
constexpr long kV9fs = 0x01021997;

bool OnNetworkFileSystem(const wxString& path) {
  wxString probe = path;
  for (;;) {
    struct statfs info {};
    if (::statfs(probe.fn_str(), &info) == 0) {
      const long type = static_cast<long>(info.f_type);
      return type == kNfs || type == kSmb || type == kCifs || type == kSmb2 || type == kCoda ||
             type == kAfs || type == kNcp || type == kCeph || type == kV9fs;
    }
    const std::size_t at = probe.find_last_of('/');
    if (at == wxString::npos || probe == "/") return false;
    probe = at == 0 ? wxString("/") : probe.Left(at);
  }
}

}  // namespace

bool NetworkPath::IsNetwork(const wxString& path) {
  // Names that Windows reads as a share, refused alike everywhere.
  if (path.StartsWith("\\\\") || path.StartsWith("//") || path.StartsWith("\\/") || path.StartsWith("/\\"))
    return true;
  return path.StartsWith("/") && OnNetworkFileSystem(path);
}
