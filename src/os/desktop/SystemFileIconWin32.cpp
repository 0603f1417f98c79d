#include "os/desktop/SystemFileIcon.h"

#include <windows.h>
#include <shellapi.h>

namespace {
// The shell looks at the name and the attributes only, never at the disk:
// the file need not exist.
bool ShellIcon(const wxString& name, DWORD attributes, UINT flags, const wxSize& size, wxIcon& icon) {
  SHFILEINFOW info{};
  flags |= SHGFI_ICON | SHGFI_USEFILEATTRIBUTES;
  // The system's small icon is 16 pixels at 100 % and grows with the scale.
  flags |= size.x <= ::GetSystemMetrics(SM_CXSMICON) ? SHGFI_SMALLICON : SHGFI_LARGEICON;
  if (!::SHGetFileInfoW(name.wc_str(), attributes, &info, sizeof(info), flags) || !info.hIcon) return false;
  // The icon object owns the handle from here on and destroys it
  // (DestroyIcon) when its last copy goes.
  wxIcon taken;
  if (!taken.CreateFromHICON(info.hIcon)) return false;
  icon = taken;
  return true;
}
}  // namespace

bool SystemFileIcon::ForExtension(const wxString& extension, const wxSize& size, wxIcon& icon) {
  return ShellIcon("*." + extension, FILE_ATTRIBUTE_NORMAL, SHGFI_OPENICON, size, icon);
}

bool SystemFileIcon::ForFolder(const wxString& name, const wxSize& size, wxIcon& icon) {
  return ShellIcon(name.empty() ? wxString("folder") : name, FILE_ATTRIBUTE_DIRECTORY, 0, size, icon);
}
