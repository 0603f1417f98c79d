// The application object: launch parameters, catalogs, version handshake,
// and the one module window.
#pragma once
#include <memory>

#include <wx/app.h>
#include <wx/timer.h>

class StringCatalog;

class MyApp : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;

private:
  void OnSignalPoll(wxTimerEvent& event);

  StringCatalog* m_catalog = nullptr;
  // Looks for SIGTERM from whichever event loop runs, modal ones included.
  std::unique_ptr<wxTimer> m_signalPoll;
};
