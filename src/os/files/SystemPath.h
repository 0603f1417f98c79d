// A path in the form the system's file and folder calls take, and what the
// system finds there. Windows reads a path of more than 260 characters only
// in its raw form, which it takes as it is: an absolute "C:\a\b" becomes
// "\\?\C:\a\b" and a share "\\server\share\a" becomes
// "\\?\UNC\server\share\a", with "/" made "\" and "." and ".." resolved
// here. Any other path (relative, already raw, a device) is left alone, as
// is every path on POSIX systems.
#pragma once
#include <cstdint>
#include <string>

#include <wx/datetime.h>
#include <wx/string.h>

class SystemPath {
public:
  static wxString Of(const wxString& path);
  // `path` and the result in UTF-8.
  static std::string Of(const std::string& path);

  // A regular file is there (a link is followed).
  static bool IsFile(const wxString& path);
  // A folder is there (a link is followed).
  static bool IsFolder(const wxString& path);
  // One folder level is made; true when a folder is there afterwards.
  static bool MakeFolder(const wxString& path);
  // The size and last change of the regular file there (a link is
  // followed); false when there is none or it cannot be read.
  static bool FileFacts(const wxString& path, std::int64_t& size, wxDateTime& modified);
};
