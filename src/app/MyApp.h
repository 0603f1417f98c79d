// The application object: launch parameters, catalogs, version handshake,
// and the one module window.
#pragma once
#include <memory>

#include <wx/app.h>
#include <wx/timer.h>

class ReportSender;
class StringCatalog;

class MyApp : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;

private:
  void OnSignalPoll(wxTimerEvent& event);
  // The system asks whether the session may end: it may, without a question.
  void OnQueryEndSession(wxCloseEvent& event);
  // The session ends (Windows): the window closes as at a quit, and the
  // queued reports get what time the system leaves before it ends us.
  void OnEndSession(wxCloseEvent& event);
  // After the window has gone: the reports still queued go out, each
  // answered or failed on its own limits, within the drain's backstop.
  void DrainReports();

  StringCatalog* m_catalog = nullptr;
  // The window's reports, kept past the window's end.
  std::shared_ptr<ReportSender> m_reports;
  // Termination signals seen when the window was told to quit; a later one
  // ends the drain at once.
  int m_signalsActedOn = 0;
  bool m_sessionEnding = false;
  // Looks for SIGTERM, or a host's close of the window, from whichever event
  // loop runs, modal ones included.
  std::unique_ptr<wxTimer> m_signalPoll;
};
