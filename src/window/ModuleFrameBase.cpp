#include "window/ModuleFrameBase.h"

#include <wx/sizer.h>

ModuleFrameBase::ModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  Bind(wxEVT_CLOSE_WINDOW, &ModuleFrameBase::OnCloseRequest, this);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnSelectAll, this, ID_SELECT_ALL);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnRemove, this, ID_REMOVE);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnMoveUp, this, ID_MOVE_UP);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnMoveDown, this, ID_MOVE_DOWN);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnStart, this, ID_START);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnPause, this, ID_PAUSE);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnCloseButton, this, ID_CLOSE);
}

ModuleFrameBase::~ModuleFrameBase() = default;

void ModuleFrameBase::AddProgressLines(wxWindow* parent, wxSizer* sizer, int timeLeftWidth) {
  m_currentFileText = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  sizer->Add(m_currentFileText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, parent->FromDIP(10));
  m_rateText = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  sizer->Add(m_rateText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, parent->FromDIP(10));
  auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
  m_progressText = new wxStaticText(parent, wxID_ANY, wxEmptyString);
  progressRow->Add(m_progressText, 1, wxALIGN_CENTER_VERTICAL);
  m_timeLeftWidth = timeLeftWidth;
  m_timeLeftText = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    parent->FromDIP(wxSize(timeLeftWidth, -1)), wxALIGN_RIGHT);
  progressRow->Add(m_timeLeftText, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(progressRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, parent->FromDIP(10));
}

void ModuleFrameBase::AddButtonRow(wxWindow* parent, wxSizer* sizer, int smallButtonHeight, int bigButtonWidth) {
  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  m_selectAllButton = new wxButton(parent, ID_SELECT_ALL, wxEmptyString, wxDefaultPosition,
                                   parent->FromDIP(wxSize(75, smallButtonHeight)));
  buttonRow->Add(m_selectAllButton, 0, wxALIGN_CENTER_VERTICAL);
  m_removeButton = new wxButton(parent, ID_REMOVE, wxEmptyString, wxDefaultPosition, parent->FromDIP(wxSize(80, smallButtonHeight)));
  buttonRow->Add(m_removeButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveUpButton = new wxButton(parent, ID_MOVE_UP, wxEmptyString, wxDefaultPosition, parent->FromDIP(wxSize(25, smallButtonHeight)),
                                wxBU_EXACTFIT);
  buttonRow->Add(m_moveUpButton, 0, wxALIGN_CENTER_VERTICAL);
  m_moveDownButton = new wxButton(parent, ID_MOVE_DOWN, wxEmptyString, wxDefaultPosition,
                                  parent->FromDIP(wxSize(25, smallButtonHeight)), wxBU_EXACTFIT);
  buttonRow->Add(m_moveDownButton, 0, wxALIGN_CENTER_VERTICAL);
  buttonRow->AddStretchSpacer(1);
  m_startButton = new wxButton(parent, ID_START, wxEmptyString, wxDefaultPosition, parent->FromDIP(wxSize(bigButtonWidth, 35)));
  buttonRow->Add(m_startButton, 0, wxALIGN_CENTER_VERTICAL);
  m_pauseButton = new wxButton(parent, ID_PAUSE, wxEmptyString, wxDefaultPosition, parent->FromDIP(wxSize(bigButtonWidth, 35)));
  buttonRow->Add(m_pauseButton, 0, wxALIGN_CENTER_VERTICAL);
  m_closeButton = new wxButton(parent, ID_CLOSE, wxEmptyString, wxDefaultPosition, parent->FromDIP(wxSize(bigButtonWidth, 35)));
  buttonRow->Add(m_closeButton, 0, wxALIGN_CENTER_VERTICAL);
  sizer->Add(buttonRow, 0, wxEXPAND | wxALL, parent->FromDIP(10));
}
