// The yardstick of bench/startup: a bare toolkit program that makes a frame
// holding a grid, shows it and signals the upload status semaphore at the
// moment the module would publish "Running", then ends once its loop runs.
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include "hostlink/ChannelNumbers.h"
#include "os/shared/NamedEvent.h"

class BareApp : public wxApp {
public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(450, 340));
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(0, 3);
    if (!frame->Show(true)) return false;
    NamedEvent status("QUENDAL_MUTEX_" + std::to_string(ChannelStatus(Product::Upload)));
    status.Signal();
    CallAfter([frame] { frame->Destroy(); });
    return true;
  }
};

wxIMPLEMENT_APP(BareApp);
