#include "platform/DownloadFolder.h"

#include <memory>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "os/SettingsFile.h"

namespace {

// The value sits at the root of the file, as it sat directly in its key.
wxString EntryPath(bool withSuffix) { return "/" + DownloadFolderValueName(withSuffix); }

std::unique_ptr<wxFileConfig> OpenSettings() {
  const std::string file = SettingsFilePath();
  if (file.empty()) return nullptr;
  // The path is absolute already; "relative" only keeps wxFileConfig from
  // asking the application object for a standard folder.
  auto config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString,
                                               wxString::FromUTF8(file), wxEmptyString,
                                               wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
  // The texts are written as they are: no $VAR expansion on read.
  config->SetExpandEnvVars(false);
  config->SetUmask(0077);
  return config;
}

}  // namespace

wxString DownloadFolderValueName(bool withSuffix) {
  return withSuffix ? wxString("DownFolder_hb_Vela") : wxString("DownFolder_hb");
}

wxString ReadDownloadFolder(bool withSuffix) {
  // A settings file that cannot be read or written shows no message box.
  wxLogNull quiet;
  wxString folder;
  if (std::unique_ptr<wxFileConfig> config = OpenSettings()) {
    const wxString entry = EntryPath(withSuffix);
    if (!config->Read(entry, &folder)) {
      folder.clear();
      // wxFileConfig never makes folders; without one it must stay clean,
      // or its destructor would try to write.
      if (EnsureSettingsFolder()) {
        config->Write(entry, wxString());
        config->Flush();
      }
    }
  }
  if (folder.empty() || !wxDirExists(folder)) return wxGetHomeDir();
  return folder;
}

bool WriteDownloadFolder(const wxString& folder, bool withSuffix) {
  wxLogNull quiet;
  if (!EnsureSettingsFolder()) return false;
  std::unique_ptr<wxFileConfig> config = OpenSettings();
  if (!config) return false;
  return config->Write(EntryPath(withSuffix), folder) && config->Flush();
}
