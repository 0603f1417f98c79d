// Layout of the upload window: controls, sizes and handler connections only.
#pragma once
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "ui/QuenListCtrl.h"

class ULPModuleFrameBase : public wxFrame {
public:
  enum {
    ID_GAUGE = 1001,
    ID_FILE_LIST = 1008,
    ID_SELECT_ALL = 1009,
    ID_REMOVE = 1010,
    ID_MOVE_UP = 1011,
    ID_MOVE_DOWN = 1012,
    ID_START = 1013,
    ID_PAUSE = 1014,
    ID_CLOSE = 1015,
  };

  ULPModuleFrameBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "QuenUL+",
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 340),
                     long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  ~ULPModuleFrameBase() override;

protected:
  wxPanel* m_panel;
  wxStaticText* m_currentFileText;
  wxStaticText* m_rateText;
  wxStaticText* m_progressText;
  wxStaticText* m_timeLeftText;
  wxGauge* m_gauge;
  QuenListCtrl* m_fileList;
  wxButton* m_selectAllButton;
  wxButton* m_removeButton;
  wxButton* m_moveUpButton;
  wxButton* m_moveDownButton;
  wxButton* m_startButton;
  wxButton* m_pauseButton;
  wxButton* m_closeButton;

  virtual void OnCloseRequest(wxCloseEvent& event) { event.Skip(); }
  virtual void OnSelectAll(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRemove(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveUp(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveDown(wxCommandEvent& event) { event.Skip(); }
  virtual void OnStart(wxCommandEvent& event) { event.Skip(); }
  virtual void OnPause(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
};
