// A module window: its own layout with the shared behaviour of
// ModuleWindowCore behind the layout's button and close handlers, which are
// the same in both windows.
#pragma once
#include "window/ModuleWindowCore.h"

// The layout comes first: the core uses its controls and goes before them.
template <class Layout>
class ModuleWindow : public Layout, public ModuleWindowCore {
protected:
  explicit ModuleWindow(Product product) : Layout(nullptr), ModuleWindowCore(this, product) {}

  void OnCloseRequest(wxCloseEvent& event) override { HandleCloseRequest(event); }
  void OnCloseButton(wxCommandEvent&) override { HandleCloseButton(); }
  void OnSelectAll(wxCommandEvent&) override { HandleSelectAll(); }
  void OnRemove(wxCommandEvent&) override { HandleRemove(); }
  void OnMoveUp(wxCommandEvent&) override { HandleMoveUp(); }
  void OnMoveDown(wxCommandEvent&) override { HandleMoveDown(); }
  void OnStart(wxCommandEvent&) override { HandleStart(); }
  void OnPause(wxCommandEvent&) override { HandlePause(); }
};
