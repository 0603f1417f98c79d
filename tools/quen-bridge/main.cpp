// quen-bridge: the native-messaging host that lets web pages use the
// transfer module. A browser starts it for its extension, with the
// extension's origin as the first argument, and exchanges length-framed
// JSON messages with it over stdin and stdout until the port closes.
#include <iostream>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/uilocale.h>

#include "BridgeModule.h"
#include "BridgeProtocol.h"
#include "BridgeSession.h"
#include "FilePicker.h"
#include "NativeFraming.h"
#include "OriginPolicy.h"
#include "hostlink/StringCatalog.h"
#include "os/files/ExecutablePath.h"
#include "os/processes/StandardStreams.h"
#include "os/security/MachinePolicy.h"

namespace {

// Beside the bridge, written by the setup from the integrator's list.
constexpr const char* kOriginsFile = "allowed-origins";
// The administrator's machine-wide list (Windows policy key).
constexpr const char* kOriginsPolicy = "Quendal\\Bridge\\AllowedOrigins";
constexpr int kPollMs = 250;

std::string BesideBridge(const std::string& name, bool program) {
  wxFileName path(wxString::FromUTF8(ExecutableDir()), wxString::FromUTF8(name));
  if (program && wxFileName(wxString::FromUTF8(ExecutablePath())).GetExt().Lower() == "exe") path.SetExt("exe");
  return path.GetFullPath().utf8_string();
}

OriginPolicy LoadOrigins() {
  OriginPolicy policy;
  std::vector<std::string> refused;
  const wxString path = wxString::FromUTF8(BesideBridge(kOriginsFile, false));
  wxString text;
  if (wxFileExists(path)) {
    wxFFile file(path, "rb");
    if (file.IsOpened() && file.ReadAll(&text, wxConvUTF8)) policy.AddLines(text.utf8_string(), &refused);
  }
  for (const std::string& origin : MachinePolicyList(kOriginsPolicy))
    if (!policy.Add(origin)) refused.push_back(origin);
  for (const std::string& origin : refused) std::cerr << "quen-bridge: not an origin it may serve: " << origin << "\n";
  if (policy.Empty()) std::cerr << "quen-bridge: no site is allowed; every page is refused\n";
  return policy;
}

class BridgeApp : public wxApp {
public:
  bool OnInit() override {
    wxUILocale::UseDefault();
    wxLog::SetActiveTarget(new wxLogStderr);
    // File dialogs come and go; the bridge lives as long as its port.
    SetExitOnFrameDelete(false);
    UseBinaryStandardStreams();
    RegisterBuiltInCatalogs(*StringCatalog::Get());

    m_session = std::make_unique<BridgeSession>(
        LoadOrigins(), m_picker,
        [](Product product) { return std::make_unique<BridgeModule>(product, BesideBridge("quenmodule", true)); },
        [this](const std::string& message) {
          if (!m_framing.WriteMessage(std::cout, message)) std::cerr << "quen-bridge: an answer could not be sent\n";
        });
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_session->Poll(); });
    m_timer.Start(kPollMs);

    m_reader = std::thread([this] { ReadMessages(); });
    return true;
  }

  int OnExit() override {
    m_timer.Stop();
    if (m_reader.joinable()) m_reader.join();
    m_session.reset();
    delete StringCatalog::Get();
    return wxApp::OnExit();
  }

private:
  // Reads on its own thread; every message is handled on the main thread,
  // in order.
  void ReadMessages() {
    for (;;) {
      std::string message;
      const NativeFraming::Read read = m_framing.ReadMessage(std::cin, &message);
      if (read == NativeFraming::Read::Message) {
        CallAfter([this, message] { m_session->Handle(message); });
      } else if (read == NativeFraming::Read::TooLong) {
        CallAfter([this] { m_session->RefuseTooLong(); });
      } else {
        // The browser closed the port: the page has gone. Modules the user
        // sees go on with their work.
        CallAfter([this] { ExitMainLoop(); });
        return;
      }
    }
  }

  NativeFraming m_framing{bridge::kMaxIncomingBytes, bridge::kMaxOutgoingBytes};
  SystemFilePicker m_picker;
  std::unique_ptr<BridgeSession> m_session;
  wxTimer m_timer;
  std::thread m_reader;
};

}  // namespace

wxIMPLEMENT_APP(BridgeApp);
