#include "upload/ULPModuleFrameBase.h"

#include <wx/sizer.h>

ULPModuleFrameBase::ULPModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : ModuleFrameBase(parent, id, title, pos, size, style) {
  SetSizeHints(size, size);

  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  m_panel = new wxPanel(this, wxID_ANY);
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);

  m_currentFileText = new wxStaticText(m_panel, wxID_ANY, wxEmptyString);
  panelSizer->Add(m_currentFileText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_rateText = new wxStaticText(m_panel, wxID_ANY, wxEmptyString);
  panelSizer->Add(m_rateText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
  m_progressText = new wxStaticText(m_panel, wxID_ANY, wxEmptyString);
  progressRow->Add(m_progressText, 1, wxALIGN_CENTER_VERTICAL);
  m_timeLeftText = new wxStaticText(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxSize(110, -1), wxALIGN_RIGHT);
  progressRow->Add(m_timeLeftText, 0, wxALIGN_CENTER_VERTICAL);
  panelSizer->Add(progressRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_gauge = new wxGauge(m_panel, ID_GAUGE, 100, wxDefaultPosition, wxSize(-1, 14), wxGA_HORIZONTAL);
  panelSizer->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_fileList = new QuenListCtrl(m_panel, ID_FILE_LIST, wxDefaultPosition, wxSize(-1, 170), wxBORDER_SIMPLE,
                                wxColour(185, 42, 89));
  panelSizer->Add(m_fileList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  m_selectAllButton = new wxButton(m_panel, ID_SELECT_ALL, wxEmptyString, wxDefaultPosition, wxSize(75, 25));
  buttonRow->Add(m_selectAllButton, 0, wxALIGN_CENTER_VERTICAL);
  m_removeButton = new wxButton(m_panel, ID_REMOVE, wxEmptyString, wxDefaultPosition, wxSize(80, 25));
  buttonRow->Add(m_removeButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveUpButton = new wxButton(m_panel, ID_MOVE_UP, wxEmptyString, wxDefaultPosition, wxSize(25, 25), wxBU_EXACTFIT);
  buttonRow->Add(m_moveUpButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveDownButton = new wxButton(m_panel, ID_MOVE_DOWN, wxEmptyString, wxDefaultPosition, wxSize(25, 25), wxBU_EXACTFIT);
  buttonRow->Add(m_moveDownButton, 0, wxALIGN_CENTER_VERTICAL);
  buttonRow->AddStretchSpacer(1);
  m_startButton = new wxButton(m_panel, ID_START, wxEmptyString, wxDefaultPosition, wxSize(67, 35));
  buttonRow->Add(m_startButton, 0, wxALIGN_CENTER_VERTICAL);
  m_pauseButton = new wxButton(m_panel, ID_PAUSE, wxEmptyString, wxDefaultPosition, wxSize(67, 35));
  buttonRow->Add(m_pauseButton, 0, wxALIGN_CENTER_VERTICAL);
  m_closeButton = new wxButton(m_panel, ID_CLOSE, wxEmptyString, wxDefaultPosition, wxSize(67, 35));
  buttonRow->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL);
  panelSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, 10);

  m_panel->SetSizer(panelSizer);
  frameSizer->Add(m_panel, 1, wxEXPAND);
  SetSizer(frameSizer);
  Layout();

}

ULPModuleFrameBase::~ULPModuleFrameBase() = default;
