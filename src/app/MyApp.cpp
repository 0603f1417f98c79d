#include "app/MyApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/uilocale.h>

#include "app/CheckModuleVersion.h"
#include "download/DLPModuleFrame.h"
#include "hostlink/ChannelNumbers.h"
#include "hostlink/HostLink.h"
#include "hostlink/SharedMemoryChannel.h"
#include "hostlink/StringCatalog.h"
#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "os/processes/HostCloseRequest.h"
#include "os/processes/TerminationSignal.h"
#include "os/security/LinkObjectLabel.h"
#include "upload/ULPModuleFrame.h"
#include "window/ModuleWindowCore.h"
#include "window/ReportSender.h"

namespace {
const wxString kUploadProduct = "QuenUL";
const wxString kDownloadProduct = "QuenDL";
// What the host reads when a link object is another user's or open to
// others: the module will not share jobs (and their cookies) through it.
const wxString kLinkRefusedStatus = "VelaModule Link Refused";
// How soon a SIGTERM or a host's close is seen.
constexpr int kSignalPollMs = 100;
// The longest the process stays after its window to send queued reports;
// each report also fails on its own (10 s to connect, 30 s to answer).
constexpr int kReportDrainLimitMs = 5 * 60 * 1000;
// When the session ends the system ends the process soon after it is told:
// the reports get this long, and what is not sent by then is lost, never
// counted as sent.
constexpr int kSessionEndDrainLimitMs = 4000;
// Environment variable that sets that limit in milliseconds (tests).
constexpr const char* kReportDrainLimitVariable = "QUEN_REPORT_DRAIN_MS";

int ReportDrainLimitMs() {
  const char* text = std::getenv(kReportDrainLimitVariable);
  if (!text || !*text) return kReportDrainLimitMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > kReportDrainLimitMs) return kReportDrainLimitMs;
  return static_cast<int>(value);
}

// Launch parameters from the JSON object in the parameter block.
bool ReadLaunchParameters(wxString& product, wxString& language) {
  SharedMemoryChannel params(CHANNEL_PARAMS, kChannelSize);
  if (!params.Refusal().empty())
    std::fprintf(stderr, "quenmodule: host link refused: %s\n", params.Refusal().c_str());
  const wxString text = params.ReadText();
  if (text.empty()) return false;
  JsonReader reader;
  JsonValue root;
  const wxScopedCharBuffer utf8 = text.utf8_str();
  if (!reader.Parse(std::string(utf8.data(), utf8.length()), root) || reader.GetErrorCount() > 0)
    return false;
  product = wxString::FromUTF8(root["product"].AsText());
  language = wxString::FromUTF8(root["language"].AsText());
  // Before the objects the module makes itself (its events, any block the
  // host left out): a medium-integrity host keeps low integrity out of them.
  if (root[kParamObjectLabel].AsText() == kObjectLabelMedium)
    LinkObjectLabel::Set(LinkObjectLabel::Level::Medium);
  return true;
}

// Starts the window, or deletes it at once when it cannot be linked. The
// started window's reports are kept for the end of the process.
template <class Frame>
bool StartWindow(const wxString& language, std::shared_ptr<ReportSender>& reports) {
  auto* frame = new Frame;
  // Watched before the host can read "Running", as SIGTERM is caught.
  HostCloseRequest::Watch(*frame);
  frame->SetupWindow(language);
  if (!frame->StartHostLink()) {
    delete frame;
    return false;
  }
  reports = frame->ShareReportSender();
  return true;
}
}  // namespace

bool MyApp::OnInit() {
  // Without this the process stays in the "C" locale and non-ASCII texts vanish.
  wxUILocale::UseDefault();
  // No log window may pop up in a headless run.
  delete wxLog::SetActiveTarget(new wxLogStderr);

  m_catalog = nullptr;
  wxString product;
  wxString language;

  if (argc == 1) {
    if (!ReadLaunchParameters(product, language)) return false;
  } else if (argc == 3) {
    product = argv[1];
    language = argv[2];
  } else {
    return false;
  }

  m_catalog = StringCatalog::Get();
  RegisterBuiltInCatalogs(*m_catalog);
  m_catalog->SetLanguage(language);

  std::optional<Product> known;
  if (product == kDownloadProduct) known = Product::Download;
  else if (product == kUploadProduct) known = Product::Upload;
  if (known) {
    // Checked before anything is read or written: a link that others can
    // open would hand them the jobs, or let them feed their own.
    const std::string refusal = HostLink::FindRefusal(*known, argc == 1);
    if (!refusal.empty()) {
      std::fprintf(stderr, "quenmodule: host link refused: %s\n", refusal.c_str());
      // Told through the status block only when that one is our own.
      SharedMemoryChannel status(ChannelStatus(*known), kChannelSize);
      status.WriteText(kLinkRefusedStatus);
      status.Signal();
      delete m_catalog;
      m_catalog = nullptr;
      return false;
    }
  }

  SharedMemoryChannel version(CHANNEL_VERSION, kChannelSize);
  const wxString requested = version.ReadText();
  wxString failure;
  if (requested.empty())
    failure = "ID_VELA_STR_HB_VERSION_ERROR";
  else if (!CheckModuleVersion(MODULE_VERSION, requested))
    failure = "ID_VELA_STR_VELA_VERSION_ERROR";

  if (!failure.empty()) {
    int statusNumber = 0;
    if (product == kDownloadProduct)
      statusNumber = ChannelStatus(Product::Download);
    else if (product == kUploadProduct)
      statusNumber = ChannelStatus(Product::Upload);
    if (statusNumber != 0) {
      SharedMemoryChannel status(statusNumber, kChannelSize);
      status.WriteText("VelaModule Version Failed");
      status.Signal();
    }
    wxMessageBox(m_catalog->GetText(failure), m_catalog->GetText("ID_VELA_STR_ALERT"), wxOK | wxCENTRE);
    delete m_catalog;
    m_catalog = nullptr;
    return false;
  }

  // Caught before the window tells the host it runs: a host may end the
  // module as soon as it reads "Running". A flag polled by a timer, not
  // the toolkit's signal hook: that one was no longer looked at after a
  // modal dialog had run.
  if (product == kDownloadProduct || product == kUploadProduct) CatchTerminateSignal();
  bool started = false;
  // The host waits for "Running"; the tray picture and the question dialogs
  // can come after it.
  ModuleWindowCore::DeferExtrasUntilLinked(true);
  if (product == kDownloadProduct)
    started = StartWindow<DLPModuleFrame>(language, m_reports);
  else if (product == kUploadProduct)
    started = StartWindow<ULPModuleFrame>(language, m_reports);
  if (started) {
    Bind(wxEVT_QUERY_END_SESSION, &MyApp::OnQueryEndSession, this);
    Bind(wxEVT_END_SESSION, &MyApp::OnEndSession, this);
    m_signalPoll = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &MyApp::OnSignalPoll, this);
    m_signalPoll->Start(kSignalPollMs);
  }
  if (!started) {
    // OnExit will not run, and the process ends here.
    delete m_catalog;
    m_catalog = nullptr;
  }
  return started;
}

// A session or host that ends the module with SIGTERM, or on Windows with
// a close sent to the window, gets the orderly end of a quit: an open
// question ends, the cancel report goes out for unfinished files, the window
// goes, and with it the "NOT Running" note for the host.
void MyApp::OnSignalPoll(wxTimerEvent&) {
  if (!TerminationRequested() && HostCloseRequest::Count() == 0) return;
  m_signalPoll->Stop();
  wxWindow* window = GetTopWindow();
  if (window) m_signalsActedOn = TerminationSignalCount();
  if (auto* core = dynamic_cast<ModuleWindowCore*>(window)) core->RequestQuit();
  else if (window) window->Destroy();
}

// Not vetoed and nothing closed yet: a question or a hide to the tray would
// hold up the user's log-off or shut-down.
void MyApp::OnQueryEndSession(wxCloseEvent&) {}

// The toolkit's own handling (skipped to) deletes the window without a close
// event and then runs OnExit: the close comes first, forced, so the worker's
// finished files are applied and reported and the cancel report is queued.
void MyApp::OnEndSession(wxCloseEvent& event) {
  m_sessionEnding = true;
  if (m_signalPoll) m_signalPoll->Stop();
  if (wxWindow* window = GetTopWindow()) window->Close(/*force=*/true);
  event.Skip();
}

// The window has gone: the host already reads "NOT Running" and port "0",
// the channels and the single-instance guard are released, so a new module
// can start while this process still sends what it owes the server. A
// termination signal that comes now (after the one that made the quit, if
// any) ends it at once and drops the rest.
void MyApp::DrainReports() {
  if (!m_reports) return;
  const int actedOn = m_signalsActedOn;
  const int limit = m_sessionEnding ? std::min(kSessionEndDrainLimitMs, ReportDrainLimitMs()) : ReportDrainLimitMs();
  m_reports->Drain(limit, [actedOn] { return TerminationSignalCount() > actedOn; });
  m_reports.reset();
}

int MyApp::OnExit() {
  m_signalPoll.reset();
  DrainReports();
  delete m_catalog;
  m_catalog = nullptr;
  return 1;
}
