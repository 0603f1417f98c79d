#include "window/CloseDialogBase.h"

#include <wx/sizer.h>

CloseDialogBase::CloseDialogBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  auto* top = new wxBoxSizer(wxVERTICAL);

  m_messagePanel = new wxPanel(this, wxID_ANY);
  auto* messageSizer = new wxBoxSizer(wxHORIZONTAL);
  m_picture = new wxStaticBitmap(m_messagePanel, wxID_ANY, wxNullBitmap, wxDefaultPosition,
                                 FromDIP(wxSize(32, 32)));
  messageSizer->Add(m_picture, 0, wxALL | wxALIGN_CENTER_VERTICAL, FromDIP(5));
  m_message = new wxStaticText(m_messagePanel, wxID_ANY, "Do you want to close?");
  messageSizer->Add(m_message, 1, wxALL | wxALIGN_CENTER_VERTICAL, FromDIP(5));
  m_messagePanel->SetSizer(messageSizer);
  top->Add(m_messagePanel, 1, wxEXPAND | wxALL, FromDIP(5));

  m_buttonPanel = new wxPanel(this, wxID_ANY);
  auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
  buttonSizer->AddStretchSpacer();
  m_quitButton = new wxButton(m_buttonPanel, ID_CLOSE_QUIT, "Quit");
  buttonSizer->Add(m_quitButton, 0, wxALL, FromDIP(5));
  m_minimizeButton = new wxButton(m_buttonPanel, ID_CLOSE_MINIMIZE, "Minimize to Tray");
  buttonSizer->Add(m_minimizeButton, 0, wxALL, FromDIP(5));
  m_cancelButton = new wxButton(m_buttonPanel, ID_CLOSE_CANCEL, "Cancel");
  buttonSizer->Add(m_cancelButton, 0, wxALL, FromDIP(5));
  buttonSizer->AddStretchSpacer();
  m_buttonPanel->SetSizer(buttonSizer);
  top->Add(m_buttonPanel, 0, wxEXPAND | wxALL, FromDIP(5));

  SetSizer(top);
  Layout();
  Centre(wxBOTH);

  Bind(wxEVT_CLOSE_WINDOW, &CloseDialogBase::OnClose, this);
  m_quitButton->Bind(wxEVT_BUTTON, &CloseDialogBase::OnQuit, this);
  m_minimizeButton->Bind(wxEVT_BUTTON, &CloseDialogBase::OnMinimize, this);
  m_cancelButton->Bind(wxEVT_BUTTON, &CloseDialogBase::OnCancel, this);
}

CloseDialogBase::~CloseDialogBase() = default;
