#include "FilePicker.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

bool SystemFilePicker::Pick(bool multiple, const std::string& title, std::vector<PickedFile>* files) {
  long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  if (multiple) style |= wxFD_MULTIPLE;
  wxFileDialog dialog(nullptr, wxString::FromUTF8(title), wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                      style);
  if (dialog.ShowModal() != wxID_OK) return false;
  wxArrayString paths;
  if (multiple)
    dialog.GetPaths(paths);
  else
    paths.Add(dialog.GetPath());
  for (const wxString& path : paths) {
    wxFileName name(path);
    if (!name.FileExists()) continue;
    const wxULongLong size = name.GetSize();
    if (size == wxInvalidSize) continue;
    PickedFile file;
    file.path = path.utf8_string();
    file.name = name.GetFullName().utf8_string();
    file.size = static_cast<std::int64_t>(size.GetValue());
    files->push_back(file);
  }
  return true;
}
