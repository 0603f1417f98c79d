#include "window/DLCloseDialog.h"

#include <wx/artprov.h>

#include "hostlink/StringCatalog.h"
#include "ui/DialogFit.h"

DLCloseDialog::DLCloseDialog(wxWindow* parent, const wxString& messageKey)
    : CloseDialogBase(parent) {
  const StringCatalog* catalog = StringCatalog::Get();
  SetTitle(catalog->GetText("ID_VELA_STR_ALERT"));
  m_picture->SetBitmap(
      wxArtProvider::GetBitmapBundle(wxART_QUESTION, wxART_MESSAGE_BOX, wxSize(32, 32)));
  m_message->SetLabel(catalog->GetText(messageKey));
  m_quitButton->SetLabel(catalog->GetText("ID_VELA_STR_CLOSE_DLG_QUIT") + "(&Q)");
  m_minimizeButton->SetLabel(catalog->GetText("ID_VELA_STR_CLOSE_DLG_MINIMIZE") + "(&T)");
  m_cancelButton->SetLabel(catalog->GetText("ID_VELA_STR_CLOSE_DLG_CANCEL"));
  // Escape is not a way out either: only the three buttons answer.
  SetEscapeId(wxID_NONE);
  // Buttons as wide as their labels, the dialog as large as its contents.
  FitToContents(*this, wxSize(400, 100));
  CentreOnParent();
}

void DLCloseDialog::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) {
    event.Veto();
    return;
  }
  // A close that cannot be refused ends as Cancel, which changes nothing
  // for the window; the dialog stays alive, its window deletes it.
  EndDialog(ID_CLOSE_CANCEL);
}

void DLCloseDialog::OnQuit(wxCommandEvent&) { EndDialog(ID_CLOSE_QUIT); }
void DLCloseDialog::OnMinimize(wxCommandEvent&) { EndDialog(ID_CLOSE_MINIMIZE); }
void DLCloseDialog::OnCancel(wxCommandEvent&) { EndDialog(ID_CLOSE_CANCEL); }
