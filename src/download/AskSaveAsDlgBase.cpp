#include "download/AskSaveAsDlgBase.h"

#include <wx/sizer.h>

AskSaveAsDlgBase::AskSaveAsDlgBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
  m_panel = new wxPanel(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  m_messageText = new wxStaticText(m_panel, wxID_ANY, "st1", wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE);
  sizer->Add(m_messageText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  m_headingText = new wxStaticText(m_panel, wxID_ANY, "st2");
  sizer->Add(m_headingText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  m_icon = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, FromDIP(wxSize(32, 32)));
  fileRow->Add(m_icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(8));
  auto* fileTexts = new wxBoxSizer(wxVERTICAL);
  m_dateText = new wxStaticText(m_panel, wxID_ANY, "st21");
  fileTexts->Add(m_dateText, 0, wxEXPAND);
  m_sizeText = new wxStaticText(m_panel, wxID_ANY, "st22");
  fileTexts->Add(m_sizeText, 0, wxEXPAND);
  fileRow->Add(fileTexts, 1, wxALIGN_CENTER_VERTICAL);
  sizer->Add(fileRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  m_newSizeText = new wxStaticText(m_panel, wxID_ANY, "st3");
  sizer->Add(m_newSizeText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  m_overwriteButton = new wxButton(m_panel, ID_OVERWRITE, "Overwrite");
  buttonRow->Add(m_overwriteButton, 0, wxRIGHT, FromDIP(5));
  m_resumeButton = new wxButton(m_panel, ID_RESUME, "Resume");
  buttonRow->Add(m_resumeButton, 0, wxRIGHT, FromDIP(5));
  m_saveAsButton = new wxButton(m_panel, ID_SAVE_AS, "Save As...");
  buttonRow->Add(m_saveAsButton, 0, wxRIGHT, FromDIP(5));
  m_skipButton = new wxButton(m_panel, ID_SKIP, "Cancel");
  buttonRow->Add(m_skipButton, 0);
  sizer->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  m_applyToAllCheck = new wxCheckBox(m_panel, ID_APPLY_TO_ALL, "Chk");
  sizer->Add(m_applyToAllCheck, 0, wxALL, FromDIP(10));

  m_panel->SetSizer(sizer);
  dialogSizer->Add(m_panel, 1, wxEXPAND);
  SetSizer(dialogSizer);
  Layout();
  CentreOnParent();

  Bind(wxEVT_CLOSE_WINDOW, &AskSaveAsDlgBase::OnClose, this);
  Bind(wxEVT_BUTTON, &AskSaveAsDlgBase::OnOverwrite, this, ID_OVERWRITE);
  Bind(wxEVT_BUTTON, &AskSaveAsDlgBase::OnResume, this, ID_RESUME);
  Bind(wxEVT_BUTTON, &AskSaveAsDlgBase::OnSaveAs, this, ID_SAVE_AS);
  Bind(wxEVT_BUTTON, &AskSaveAsDlgBase::OnSkip, this, ID_SKIP);
}

AskSaveAsDlgBase::~AskSaveAsDlgBase() = default;
