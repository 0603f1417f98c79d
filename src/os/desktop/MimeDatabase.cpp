#include "os/desktop/MimeDatabase.h"

#include <memory>

#include <wx/iconloc.h>
#include <wx/log.h>
#include <wx/mimetype.h>

namespace {
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

std::unique_lock<std::mutex> MimeDatabase::Hold() { return std::unique_lock<std::mutex>(TableLock()); }

bool MimeDatabase::Find(const wxString& extension, Entry& entry) {
  entry = Entry();
  if (extension.empty()) return false;
  const std::unique_lock<std::mutex> held = Hold();
  if (!wxTheMimeTypesManager) return false;
  // Unreadable table files are no error of the caller's.
  wxLogNull quiet;
  std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(extension));
  if (!type) return false;
  type->GetMimeType(&entry.mimeType);
  wxIconLocation location;
  if (type->GetIcon(&location) && location.IsOk()) entry.iconFile = location.GetFileName();
  return true;
}
