// Layout of the existing-file question: texts, icon, the four buttons whose
// ids are the dialog's end codes, and the apply-to-all box.
#pragma once
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "hostlink/TransferCodes.h"

class AskSaveAsDlgBase : public wxDialog {
public:
  // Each answer id is tied to its EXISTING_* code, so changing a code in TransferCodes.h moves the
  // matching button id with it. ID_APPLY_TO_ALL at 1001 is kept apart from those codes.
  enum {
    ID_OVERWRITE = EXISTING_OVERWRITE,
    ID_RESUME = EXISTING_RESUME,
    ID_SKIP = EXISTING_SKIP,
    ID_SAVE_AS = EXISTING_SAVE_AS,
    ID_APPLY_TO_ALL = 1001,
  };

  // The default style gives a caption, system menu and close box only: no resize border and no
  // minimise box.
  explicit AskSaveAsDlgBase(wxWindow* parent, wxWindowID id = wxID_ANY,
                            const wxString& title = wxEmptyString,
                            const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize,
                            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  ~AskSaveAsDlgBase() override;

protected:
  wxPanel* m_panel;
  wxStaticText* m_messageText;
  wxStaticText* m_headingText;
  wxStaticBitmap* m_icon;
  wxStaticText* m_dateText;
  wxStaticText* m_sizeText;
  wxStaticText* m_newSizeText;
  wxButton* m_overwriteButton;
  wxButton* m_resumeButton;
  wxButton* m_saveAsButton;
  wxButton* m_skipButton;
  wxCheckBox* m_applyToAllCheck;

  // Each default handler only calls Skip, so the event passes on. A derived dialog overrides the
  // handlers it acts on.
  virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
  virtual void OnOverwrite(wxCommandEvent& event) { event.Skip(); }
  virtual void OnResume(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSaveAs(wxCommandEvent& event) { event.Skip(); }
  virtual void OnSkip(wxCommandEvent& event) { event.Skip(); }
};
