// Layout shared by the upload and download windows: the identifiers, the
// controls both have and their handler connections. Each window's own Base
// makes these controls in its own place and size.
#pragma once
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "ui/QuenListCtrl.h"

class ModuleFrameBase : public wxFrame {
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

  ModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                  const wxSize& size, long style);
  ~ModuleFrameBase() override;

protected:
  // The shared window behaviour sets these controls' texts.
  friend class ModuleWindowCore;

  wxStaticText* m_currentFileText = nullptr;
  wxStaticText* m_rateText = nullptr;
  wxStaticText* m_progressText = nullptr;
  wxStaticText* m_timeLeftText = nullptr;
  wxGauge* m_gauge = nullptr;
  QuenListCtrl* m_fileList = nullptr;
  wxButton* m_selectAllButton = nullptr;
  wxButton* m_removeButton = nullptr;
  wxButton* m_moveUpButton = nullptr;
  wxButton* m_moveDownButton = nullptr;
  wxButton* m_startButton = nullptr;
  wxButton* m_pauseButton = nullptr;
  wxButton* m_closeButton = nullptr;

  // Laid-out width of the time-left line; set-up widens it to its text.
  int m_timeLeftWidth = 0;

  // The layouts make the shared groups through these, each on its own parent
  // and in its own sizes, and add them to the given sizer.
  void AddProgressLines(wxWindow* parent, wxSizer* sizer, int timeLeftWidth);
  void AddButtonRow(wxWindow* parent, wxSizer* sizer, int smallButtonHeight, int bigButtonWidth);

  virtual void OnCloseRequest(wxCloseEvent& event) { event.Skip(); }
  virtual void OnSelectAll(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRemove(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveUp(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMoveDown(wxCommandEvent& event) { event.Skip(); }
  virtual void OnStart(wxCommandEvent& event) { event.Skip(); }
  virtual void OnPause(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCloseButton(wxCommandEvent& event) { event.Skip(); }
};
