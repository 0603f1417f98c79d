// The download window: its layout, the save folder and the download
// options; what it shares with the upload window comes from ModuleWindowCore.
#pragma once
#include <cstdint>

#include "download/DLPModuleFrameBase.h"
#include "download/ModuleWindowCore.h"

// The layout comes first: the core uses its controls and goes before them.
class DLPModuleFrame : public DLPModuleFrameBase, public ModuleWindowCore {
public:
  DLPModuleFrame();

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

  // 4001 ask, 4002 overwrite, 4003 resume.
  std::int32_t GetExistingFileOption() const { return m_existingFileOption; }
  const wxString& GetSaveFolder() const { return m_saveFolder; }
  void SetFolder(const wxString& path);

protected:
  void OnCloseRequest(wxCloseEvent& event) override { HandleCloseRequest(event); }
  void OnCloseButton(wxCommandEvent&) override { HandleCloseButton(); }
  void OnAsk(wxCommandEvent& event) override;
  void OnOverwrite(wxCommandEvent& event) override;
  void OnResume(wxCommandEvent& event) override;

private:
  void SetExistingFileOption(std::int32_t option);

  wxString m_saveFolder;
  std::int32_t m_existingFileOption = 4001;
  // Still to come: the existing-file dialog, the remembered folder.
};
