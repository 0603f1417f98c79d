// The system's file-type table (extension to MIME type and icon), entered by
// one thread at a time. The toolkit loads it lazily on first use and guards
// nothing, while the upload worker (content types of file parts) and the GUI
// thread (the list's file-type icons) both ask it: every use comes here.
#pragma once
#include <mutex>

#include <wx/string.h>

class MimeDatabase {
public:
  struct Entry {
    wxString mimeType;  // empty when the table gives none
    wxString iconFile;  // the icon file the table names; empty when none
  };

  // The table's entry for an extension (without the dot); false when the
  // extension is empty or the table does not know it.
  static bool Find(const wxString& extension, Entry& entry);

  // Keeps every other caller out while the lock lives: their lookups wait.
  static std::unique_lock<std::mutex> Hold();
};
