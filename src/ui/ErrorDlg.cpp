#include "ui/ErrorDlg.h"

#include "hostlink/StringCatalog.h"
#include "ui/DialogFit.h"

wxBEGIN_EVENT_TABLE(ErrorDlg, ErrorDlgBase)
  EVT_TIMER(ErrorDlg::ID_COUNTDOWN_TIMER, ErrorDlg::OnTimer)
  EVT_CLOSE(ErrorDlg::OnClose)
wxEND_EVENT_TABLE()

ErrorDlg::ErrorDlg(wxWindow* parent, std::int32_t maxShowings, std::int32_t countdownSeconds,
                   int tickMs)
    : ErrorDlgBase(parent),
      m_timer(new wxTimer(this, ID_COUNTDOWN_TIMER)),
      m_catalog(*StringCatalog::Get()),
      m_maxShowings(maxShowings),
      m_countdownSeconds(countdownSeconds),
      m_showingsLeft(maxShowings),
      m_secondsLeft(countdownSeconds),
      m_tickMs(tickMs > 0 ? tickMs : 1000) {
  m_message->SetLabel(m_catalog.GetText("ID_VELA_ERRDLG_MSG"));
  m_cancel->SetLabel(m_catalog.GetText("ID_VELA_ERRDLG_CANCEL"));
  UpdateRetryLabel();
  FitToContents(*this, wxSize(260, 70));
}

ErrorDlg::~ErrorDlg() {
  m_timer->Stop();
  delete m_timer;
}

int ErrorDlg::ShowModal() {
  if (m_showingsLeft <= 0) return ID_CANCEL;
  --m_showingsLeft;
  m_secondsLeft = m_countdownSeconds;
  UpdateRetryLabel();
  // The countdown's longest label decides the width, at any scale.
  FitToContents(*this, wxSize(260, 70));
  m_timer->Start(m_tickMs, wxTIMER_CONTINUOUS);
  return ErrorDlgBase::ShowModal();
}

void ErrorDlg::UpdateRetryLabel() {
  const wxString format = m_catalog.GetText("ID_VELA_ERRDLG_RETRY");
  // The catalog text is a format with one integer; anything else shows as is.
  const bool oneInteger = format.Freq('%') == 1 && format.Find("%d") != wxNOT_FOUND;
  m_retry->SetLabel(oneInteger ? wxString::Format(format, m_secondsLeft) : format);
}

void ErrorDlg::OnTimer(wxTimerEvent&) {
  --m_secondsLeft;
  UpdateRetryLabel();
  if (m_secondsLeft <= 0) {
    m_timer->Stop();
    if (IsModal()) EndModal(ID_RETRY);
  }
}

void ErrorDlg::OnRetry(wxCommandEvent&) {
  m_timer->Stop();
  if (IsModal()) EndModal(ID_RETRY);
}

void ErrorDlg::OnCancel(wxCommandEvent&) {
  m_timer->Stop();
  if (IsModal()) EndModal(ID_CANCEL);
}

// A close request (Alt+F4, the window manager) answers as Cancel does: the
// toolkit would end with its own cancel code, which the worker takes for a
// retry, and leave the countdown running.
void ErrorDlg::OnClose(wxCloseEvent&) {
  m_timer->Stop();
  EndDialog(ID_CANCEL);
}
