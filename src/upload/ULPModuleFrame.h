// The upload window: its layout and size; what it shares with the download
// window comes from ModuleWindowCore.
#pragma once
#include "download/ModuleWindowCore.h"
#include "upload/ULPModuleFrameBase.h"

// The layout comes first: the core uses its controls and goes before them.
class ULPModuleFrame : public ULPModuleFrameBase, public ModuleWindowCore {
public:
  ULPModuleFrame();

  // Applies the language and sets every text of the window.
  void SetupWindow(const wxString& language);

protected:
  void OnCloseRequest(wxCloseEvent& event) override { HandleCloseRequest(event); }
  void OnCloseButton(wxCommandEvent&) override { HandleCloseButton(); }
  // Still to come: the post-data list, guarded by the list lock too.
};
