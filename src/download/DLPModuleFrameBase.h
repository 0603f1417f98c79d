// Layout of the download window: controls, sizes and handler connections only.
#pragma once
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ui/QuenListCtrl.h"

class DLPModuleFrameBase : public wxFrame {
public:
  enum {
    ID_GAUGE = 1001,
    ID_CHANGE_FOLDER = 1002,
    ID_ASK = 1003,
    ID_OVERWRITE = 1004,
    ID_RESUME = 1005,
    ID_CLOSE_WHEN_DONE = 1006,
    ID_OPEN_FOLDER = 1007,
    ID_FILE_LIST = 1008,
    ID_SELECT_ALL = 1009,
    ID_REMOVE = 1010,
    ID_MOVE_UP = 1011,
    ID_MOVE_DOWN = 1012,
    ID_START = 1013,
    ID_PAUSE = 1014,
    ID_CLOSE = 1015,
  };

  DLPModuleFrameBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "QuenDL+",
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  ~DLPModuleFrameBase() override;

protected:
  wxPanel* m_infoPanel;
  wxStaticText* m_currentFileText;
  wxStaticText* m_rateText;
  wxStaticText* m_progressText;
  wxStaticText* m_timeLeftText;
  wxPanel* m_mainPanel;
  wxGauge* m_gauge;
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
  QuenListCtrl* m_fileList;
  wxButton* m_selectAllButton;
  wxButton* m_removeButton;
  wxButton* m_moveUpButton;
  wxButton* m_moveDownButton;
  wxButton* m_startButton;
  wxButton* m_pauseButton;
  wxButton* m_closeButton;

  virtual void OnCloseRequest(wxCloseEvent& event) { event.Skip(); }
  virtual void OnChangeFolder(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAsk(wxCommandEvent& event) { event.Skip(); }
  virtual void OnOverwrite(wxCommandEvent& event) { event.Skip(); }
  virtual void OnResume(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSelectAll(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRemove(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveUp(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveDown(wxCommandEvent& event) { event.Skip(); }
  virtual void OnStart(wxCommandEvent& event) { event.Skip(); }
  virtual void OnPause(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
};
