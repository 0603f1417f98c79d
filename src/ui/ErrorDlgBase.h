// Layout of the network-error dialog: a message, Retry and Cancel.
#pragma once
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "hostlink/TransferCodes.h"

class ErrorDlgBase : public wxDialog {
public:
  enum { ID_RETRY = ANSWER_RETRY, ID_CANCEL = ANSWER_GIVE_UP };

  explicit ErrorDlgBase(wxWindow* parent, wxWindowID id = wxID_ANY,
                        const wxString& title = wxEmptyString,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = 0, const wxString& name = "dialog");
  ~ErrorDlgBase() override;

protected:
  virtual void OnRetry(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }

  wxStaticText* m_message = nullptr;
  wxButton* m_retry = nullptr;
  wxButton* m_cancel = nullptr;
};
