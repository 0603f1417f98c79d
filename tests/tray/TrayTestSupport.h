// Shared bits of the tray and close dialog tests.
#pragma once
#include <wx/frame.h>

#include "hostlink/StringCatalog.h"

inline void UseLanguage(const char* language) {
  StringCatalog* catalog = StringCatalog::Get();
  if (catalog->GetText("ID_VELA_STR_ALERT").empty()) RegisterBuiltInCatalogs(*catalog);
  catalog->SetLanguage(language);
}

// A module window stand-in that records close requests and refuses them,
// so it outlives the test's checks.
class RecordingFrame : public wxFrame {
public:
  RecordingFrame() : wxFrame(nullptr, wxID_ANY, "QuenDL+") {
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      ++closeRequests;
      lastCanVeto = event.CanVeto();
      if (event.CanVeto()) event.Veto();
      else Destroy();
    });
  }
  int closeRequests = 0;
  bool lastCanVeto = false;
};

struct FrameDestroyer {
  wxFrame* frame;
  ~FrameDestroyer() { frame->Destroy(); }
};
