// The close question of a module window: quit (1018), minimise to the tray
// (1019) or cancel (1020). Only a button ends it.
#pragma once
#include "window/CloseDialogBase.h"

class DLCloseDialog : public CloseDialogBase {
public:
  // The upload window asks "ID_VELA_STR_CLOSE_DLG_MSG_UL".
  explicit DLCloseDialog(wxWindow* parent,
                         const wxString& messageKey = "ID_VELA_STR_CLOSE_DLG_MSG_DL");

protected:
  void OnClose(wxCloseEvent& event) override;
  void OnQuit(wxCommandEvent& event) override;
  void OnMinimize(wxCommandEvent& event) override;
  void OnCancel(wxCommandEvent& event) override;
};
