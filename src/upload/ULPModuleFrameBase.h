// Layout of the upload window: controls, sizes and handler connections only.
#pragma once
#include <wx/panel.h>

#include "window/ModuleFrameBase.h"

class ULPModuleFrameBase : public ModuleFrameBase {
public:
  ULPModuleFrameBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "QuenUL+",
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 340),
                     long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  ~ULPModuleFrameBase() override;

protected:
  wxPanel* m_panel;
};
