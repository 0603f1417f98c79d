#include "ui/ErrorDlgBase.h"

#include <wx/sizer.h>

ErrorDlgBase::ErrorDlgBase(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
  m_message = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL);
  m_message->Wrap(-1);
  messageRow->Add(m_message, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(10));
  top->Add(messageRow, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(5));

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  // One row: a second, empty row would take as much height as the buttons
  // and leave a two-line message no room in the fixed dialog height.
  auto* buttons = new wxGridSizer(1, 2, 0, 0);

  auto* retryBox = new wxBoxSizer(wxVERTICAL);
  m_retry = new wxButton(this, ID_RETRY, wxEmptyString);
  retryBox->Add(m_retry, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, FromDIP(5));
  buttons->Add(retryBox, 1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, FromDIP(5));

  auto* cancelBox = new wxBoxSizer(wxVERTICAL);
  m_cancel = new wxButton(this, ID_CANCEL, wxEmptyString);
  cancelBox->Add(m_cancel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, FromDIP(5));
  buttons->Add(cancelBox, 1, wxALIGN_CENTER_VERTICAL, FromDIP(5));

  buttonRow->Add(buttons, 1, wxEXPAND, FromDIP(5));
  top->Add(buttonRow, 0, wxEXPAND | wxBOTTOM, FromDIP(5));

  SetSizer(top);
  Layout();
  Centre(wxBOTH);

  m_retry->Connect(wxEVT_BUTTON, wxCommandEventHandler(ErrorDlgBase::OnRetry), nullptr, this);
  m_cancel->Connect(wxEVT_BUTTON, wxCommandEventHandler(ErrorDlgBase::OnCancel), nullptr, this);
}

ErrorDlgBase::~ErrorDlgBase() {
  m_retry->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(ErrorDlgBase::OnRetry), nullptr, this);
  m_cancel->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(ErrorDlgBase::OnCancel), nullptr,
                       this);
}
