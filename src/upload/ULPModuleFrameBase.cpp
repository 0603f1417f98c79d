/*
 * Builds the upload window's fixed layout in a single panel, top to bottom: the shared progress
 * lines, a gauge running from 0 to 100, the file list, and the shared button row. The gauge and
 * the list each get a 10-DIP margin on the left, right and top. The panel fills the frame's
 * vertical sizer, and equal minimum and maximum hints hold the frame at its given size.
 */
#include "upload/ULPModuleFrameBase.h"

#include <wx/sizer.h>

ULPModuleFrameBase::ULPModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                       const wxPoint& pos, const wxSize& size, long style)
    : ModuleFrameBase(parent, id, title, pos, size, style) {
  SetSizeHints(size, size);

  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  m_panel = new wxPanel(this, wxID_ANY);
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);

  AddProgressLines(m_panel, panelSizer, /*timeLeftWidth=*/110);

  m_gauge = new wxGauge(m_panel, ID_GAUGE, 100, wxDefaultPosition, FromDIP(wxSize(-1, 14)), wxGA_HORIZONTAL);
  panelSizer->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  m_fileList = new QuenListCtrl(m_panel, ID_FILE_LIST, wxDefaultPosition, FromDIP(wxSize(-1, 170)), wxBORDER_SIMPLE,
                                wxColour(185, 42, 89));
  panelSizer->Add(m_fileList, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  AddButtonRow(m_panel, panelSizer, /*smallButtonHeight=*/25, /*bigButtonWidth=*/67);

  m_panel->SetSizer(panelSizer);
  frameSizer->Add(m_panel, 1, wxEXPAND);
  SetSizer(frameSizer);
  Layout();

}

ULPModuleFrameBase::~ULPModuleFrameBase() = default;
