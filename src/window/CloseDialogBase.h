// Generated-style layout of the close question: picture, message and the
// three buttons whose ids are the dialog's end codes.
#pragma once
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "hostlink/TransferCodes.h"

class CloseDialogBase : public wxDialog {
public:
  enum {
    ID_CLOSE_QUIT = CLOSE_QUIT,
    ID_CLOSE_MINIMIZE = CLOSE_MINIMIZE_TO_TRAY,
    ID_CLOSE_CANCEL = CLOSE_CANCEL,
  };

  explicit CloseDialogBase(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxString& title = wxEmptyString,
                           const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize,
                           long style = wxCAPTION);
  ~CloseDialogBase() override;

protected:
  wxPanel* m_messagePanel;
  wxStaticBitmap* m_picture;
  wxStaticText* m_message;
  wxPanel* m_buttonPanel;
  wxButton* m_quitButton;
  wxButton* m_minimizeButton;
  wxButton* m_cancelButton;

  virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
  virtual void OnQuit(wxCommandEvent& event) { event.Skip(); }
  virtual void OnMinimize(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancel(wxCommandEvent& event) { event.Skip(); }
};
