// Shows the close dialog in the given language until killed, for the
// screenshots in docs/screenshots (make-close-dialog-shots.sh).
#include <cstdio>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/uilocale.h>

#include "window/DLCloseDialog.h"
#include "hostlink/StringCatalog.h"

namespace {

class ShotApp : public wxApp {
public:
  // Catalogs are registered before the language is chosen, and the first command-line argument
  // picks it, "en" when there is none. "ready" is flushed at once so a script reading stdout knows
  // the dialog is up.
  bool OnInit() override {
    wxUILocale::UseDefault();
    wxLog::SetActiveTarget(new wxLogStderr);
    const wxString language = argc > 1 ? argv[1] : wxString("en");
    StringCatalog* catalog = StringCatalog::Get();
    RegisterBuiltInCatalogs(*catalog);
    catalog->SetLanguage(language);
    // The parent sits at the origin with a fixed size so each screenshot frames the dialog the
    // same way, and the frame itself is never shown.
    m_parent = new wxFrame(nullptr, wxID_ANY, "QuenDL+", wxPoint(0, 0), wxSize(450, 340));
    auto* dialog = new DLCloseDialog(m_parent);
    dialog->Show();
    std::printf("ready\n");
    std::fflush(stdout);
    return true;
  }
  int OnExit() override {
    // The catalog returned by Get() is deleted here on exit.
    delete StringCatalog::Get();
    return wxApp::OnExit();
  }

private:
  wxFrame* m_parent = nullptr;
};

}  // namespace

wxIMPLEMENT_APP(ShotApp);
