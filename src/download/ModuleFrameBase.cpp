/*
 * Builds the frame and routes its close request and the seven buttons, each by its ID, to the
 * matching handler methods.
 */
#include "download/ModuleFrameBase.h"

ModuleFrameBase::ModuleFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style) {
  // Closing from the title bar and pressing the Close button reach different handlers.
  Bind(wxEVT_CLOSE_WINDOW, &ModuleFrameBase::OnCloseRequest, this);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnSelectAll, this, ID_SELECT_ALL);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnRemove, this, ID_REMOVE);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnMoveUp, this, ID_MOVE_UP);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnMoveDown, this, ID_MOVE_DOWN);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnStart, this, ID_START);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnPause, this, ID_PAUSE);
  Bind(wxEVT_BUTTON, &ModuleFrameBase::OnCloseButton, this, ID_CLOSE);
}

ModuleFrameBase::~ModuleFrameBase() = default;
