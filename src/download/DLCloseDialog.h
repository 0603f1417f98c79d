// The close question of a module window: quit (1018), minimise to the tray
// (1019) or cancel (1020). Only a button ends it.
#pragma once
#include "download/CloseDialogBase.h"

class DLCloseDialog : public CloseDialogBase {
public:
  explicit DLCloseDialog(wxWindow* parent);

protected:
  void OnClose(wxCloseEvent& event) override;
  void OnQuit(wxCommandEvent& event) override;
  void OnMinimize(wxCommandEvent& event) override;
  void OnCancel(wxCommandEvent& event) override;
};
