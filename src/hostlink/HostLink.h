// The window's side of the host link: its four channels, the single-instance
// guard, the wake-up listener on 127.0.0.1 and the chunked job intake.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

#include "hostlink/ChannelNumbers.h"

class JobIntake;
class LinkPresence;
class SharedMemoryChannel;
class WakeListener;
class wxFrame;
class wxSingleInstanceChecker;

// Leading blanks, an optional sign, then decimal digits; no digits gives 0.
// Values beyond the range are clamped.
long long ParseLeadingInteger(const wxString& text);

struct HostLinkConfig {
  int statusChannel = 0;
  int jobChannel = 0;
  int portChannel = 0;
  int jobLengthChannel = 0;
  wxString windowClass;   // "ULPModuleFrame" / "DLPModuleFrame"
  wxString instanceName;  // single-instance guard
  int firstPort = kFirstWakePort;
  int lastPort = kLastWakePort;
  // A host that sends no next chunk for this long is given up on.
  int chunkIdleLimitMs = 30000;

  static HostLinkConfig For(Product product);
};

class HostLink {
public:
  using JobHandler = std::function<void(const wxString& jobText)>;

  // Opens the four channels and the single-instance guard. Nothing is shown
  // or written yet.
  HostLink(wxFrame* window, const HostLinkConfig& config);
  // When started: "<class> NOT Running" and port "0", without signalling.
  ~HostLink();
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;

  // Runs after each complete job exchange, on the GUI thread.
  void SetJobHandler(JobHandler handler) { m_jobHandler = std::move(handler); }

  // Guard, show, listen, publish port and status, signal. False when another
  // instance runs, the window cannot be shown or no port is free.
  bool Start();

  bool IsStarted() const { return m_started; }
  int GetPort() const { return m_port; }
  int GetWakeCount() const { return m_wakeCount; }
  const HostLinkConfig& GetConfig() const { return m_config; }

  // Takes the job text chunk by chunk: each chunk answered with "Complete",
  // the empty text at the end. A host silent for idleLimitMs between chunks
  // is given up on; what arrived until then is returned. Waits: for hosts'
  // tests; the window takes its jobs in steps (JobIntake).
  // The first of the product's host-link objects (the version block, its
  // four channels and their semaphores, and the parameter block when asked)
  // that is another user's or open to others, as a text; empty when none.
  static std::string FindRefusal(Product product, bool withParams);

  static wxString ReceiveJobText(SharedMemoryChannel& lengthChannel, SharedMemoryChannel& jobChannel,
                                 int idleLimitMs = 30000);

private:
  class Poller;
  // On the GUI thread, from the poller: reads the held connection (or takes
  // a new one once it has closed), then moves the job exchange on by one
  // step; one exchange for each wake byte that has arrived.
  void Poll();
  void BringToFront();

  wxFrame* m_window;
  HostLinkConfig m_config;
  std::unique_ptr<SharedMemoryChannel> m_job;
  std::unique_ptr<SharedMemoryChannel> m_jobLength;
  std::unique_ptr<SharedMemoryChannel> m_status;
  std::unique_ptr<SharedMemoryChannel> m_portChannel;
  std::unique_ptr<wxSingleInstanceChecker> m_instance;
  std::unique_ptr<WakeListener> m_listener;
  std::unique_ptr<Poller> m_poller;
  std::unique_ptr<JobIntake> m_intake;
  std::unique_ptr<LinkPresence> m_presence;
  int m_pendingWakes = 0;
  JobHandler m_jobHandler;
  bool m_started = false;
  bool m_inJob = false;  // a job handler runs (it may run an event loop)
  int m_port = 0;
  int m_wakeCount = 0;
};
