// Layout of the download window: controls, sizes and handler connections only.
#pragma once
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include "window/ModuleFrameBase.h"

class DLPModuleFrameBase : public ModuleFrameBase {
public:
  // ID_CHANGE_FOLDER and the three radio ids are bound in the constructor. The two checkbox ids
  // are bound to no handler; the window reads those boxes' values when it needs them.
  enum {
    ID_CHANGE_FOLDER = 1002,
    ID_ASK = 1003,
    ID_OVERWRITE = 1004,
    ID_RESUME = 1005,
    ID_CLOSE_WHEN_DONE = 1006,
    ID_OPEN_FOLDER = 1007,
  };

  // The default style has no resize border; the frame's size comes from fitting its sizer.
  DLPModuleFrameBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "QuenDL+",
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  ~DLPModuleFrameBase() override;

protected:
  wxPanel* m_infoPanel;
  wxPanel* m_mainPanel;
  wxStaticText* m_saveToLabel;
  wxStaticText* m_folderText;
  wxButton* m_changeFolderButton;
  wxStaticBox* m_whenExistBox;
  wxRadioButton* m_askRadio;
  wxRadioButton* m_overwriteRadio;
  wxRadioButton* m_resumeRadio;
  wxStaticBox* m_afterFinishedBox;
  wxCheckBox* m_closeWhenDoneCheck;
  wxCheckBox* m_openFolderCheck;

  // Each default only calls Skip; DLPModuleFrame overrides all four.
  virtual void OnChangeFolder(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAsk(wxCommandEvent& event) { event.Skip(); }
  virtual void OnOverwrite(wxCommandEvent& event) { event.Skip(); }
  virtual void OnResume(wxCommandEvent& event) { event.Skip(); }
};
