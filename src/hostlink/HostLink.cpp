#include "hostlink/HostLink.h"

#include <chrono>
#include <climits>
#include <thread>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "hostlink/JobIntake.h"
#include "hostlink/SharedMemoryChannel.h"
#include "os/desktop/ForegroundWindow.h"
#include "os/shared/LinkPresence.h"
#include "os/sockets/WakeListener.h"

namespace {
// How often the listener is looked at: a wake byte waits at most this long.
constexpr int kWakePollMs = 20;
// How often the job block is looked at while an exchange runs: each chunk
// takes two looks, and the host waits for its "Complete".
constexpr int kExchangeStepMs = 1;
}  // namespace

class HostLink::Poller : public wxTimer {
public:
  explicit Poller(HostLink& link) : m_link(link) {}
  void Notify() override { m_link.Poll(); }

private:
  HostLink& m_link;
};

long long ParseLeadingInteger(const wxString& text) {
  std::size_t i = 0;
  const std::size_t n = text.length();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                   text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = static_cast<int>(text[i].GetValue() - '0');
    if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

HostLinkConfig HostLinkConfig::For(Product product) {
  HostLinkConfig c;
  c.statusChannel = ChannelStatus(product);
  c.jobChannel = ChannelJob(product);
  c.portChannel = ChannelPort(product);
  c.jobLengthChannel = ChannelJobLength(product);
  if (product == Product::Upload) {
    c.windowClass = "ULPModuleFrame";
    c.instanceName = "QUENDAL_ULPMODULE_2757";
  } else {
    c.windowClass = "DLPModuleFrame";
    c.instanceName = "QUENDAL_DLPMODULE_2757";
  }
  return c;
}

HostLink::HostLink(wxFrame* window, const HostLinkConfig& config) : m_window(window), m_config(config) {
  m_job = std::make_unique<SharedMemoryChannel>(config.jobChannel, kChannelSize);
  m_jobLength = std::make_unique<SharedMemoryChannel>(config.jobLengthChannel, kJobLengthChannelSize);
  m_status = std::make_unique<SharedMemoryChannel>(config.statusChannel, kChannelSize);
  m_portChannel = std::make_unique<SharedMemoryChannel>(config.portChannel, kPortChannelSize);
  m_intake = std::make_unique<JobIntake>(*m_jobLength, *m_job, config.chunkIdleLimitMs);
  m_instance = std::make_unique<wxSingleInstanceChecker>();
  if (!m_instance->Create(config.instanceName)) m_instance.reset();
}

HostLink::~HostLink() {
  if (m_started) {
    m_status->WriteText(m_config.windowClass + " NOT Running");
    m_portChannel->WriteText("0");
  }
  m_poller.reset();
  m_listener.reset();
  m_presence.reset();
}

bool HostLink::Start() {
  // A guard that could not be created proves nothing about other instances.
  if (m_instance && m_instance->IsAnotherRunning()) return false;
  if (!m_window->Show(true)) return false;

  // The port is ours alone once listening: another module's listener moves
  // on to the next one.
  auto listener = std::make_unique<WakeListener>();
  for (int port = m_config.firstPort; port <= m_config.lastPort; ++port) {
    if (listener->Listen(port)) {
      m_listener = std::move(listener);
      m_port = port;
      break;
    }
  }

  if (!m_listener) {
    m_status->WriteText(m_config.windowClass + " NOT Running");
    m_portChannel->WriteText("0");
    return false;
  }

  m_poller = std::make_unique<Poller>(*this);
  m_poller->Start(kWakePollMs);

  // Marks the link as ours while the window runs: a second host then
  // leaves our blocks alone.
  m_presence = std::make_unique<LinkPresence>();
  m_presence->Hold(std::to_string(m_config.statusChannel));

  m_portChannel->WriteText(wxString::Format("%d", m_port));
  m_status->WriteText(m_config.windowClass + " Running");
  m_status->Signal();
  m_started = true;
  return true;
}

void HostLink::Poll() {
  // A job handler may run an event loop (a message box): nothing starts
  // until it returns.
  if (m_inJob || !m_listener) return;
  std::string bytes;
  // The held connection first: its close is seen before a new one is
  // looked at, which is then taken in its place.
  m_listener->ReadWaiting(bytes);
  if (m_listener->AcceptWaiting()) m_listener->ReadWaiting(bytes);
  // Every byte that is waiting is one wake-up of its own.
  for (const char byte : bytes)
    if (static_cast<unsigned char>(byte) == HOST_WAKE_BYTE) ++m_pendingWakes;

  const JobIntake::Clock::time_point now = JobIntake::Clock::now();
  for (;;) {
    if (!m_intake->IsRunning()) {
      if (m_pendingWakes == 0) break;
      --m_pendingWakes;
      m_intake->Begin(now);
    }
    // The host has not written its chunk yet: the next tick looks again.
    if (!m_intake->Step(now)) break;
    m_inJob = true;
    if (m_jobHandler) m_jobHandler(m_intake->Text());
    m_inJob = false;
    ++m_wakeCount;
    if (m_wakeCount > 1) BringToFront();
  }
  const int interval = m_intake->IsRunning() ? kExchangeStepMs : kWakePollMs;
  if (m_poller->GetInterval() != interval) m_poller->Start(interval);
}

void HostLink::BringToFront() {
  if (!m_window->IsShown()) {
    m_window->Show(true);
    ForegroundWindow::Take(*m_window);
    m_window->SetFocus();
    return;
  }
  if (m_window->IsIconized()) m_window->Restore();
  ForegroundWindow::Take(*m_window);
}

std::string HostLink::FindRefusal(Product product, bool withParams) {
  std::vector<std::pair<int, std::size_t>> table = {{CHANNEL_VERSION, kChannelSize},
                                                    {ChannelStatus(product), kChannelSize},
                                                    {ChannelJob(product), kChannelSize},
                                                    {ChannelPort(product), kPortChannelSize},
                                                    {ChannelJobLength(product), kJobLengthChannelSize}};
  if (withParams) table.insert(table.begin(), {CHANNEL_PARAMS, kChannelSize});
  for (const auto& [number, size] : table) {
    SharedMemoryChannel channel(number, size);
    if (!channel.Refusal().empty()) return channel.Refusal();
  }
  return std::string();
}

wxString HostLink::ReceiveJobText(SharedMemoryChannel& lengthChannel, SharedMemoryChannel& jobChannel,
                                  int idleLimitMs) {
  JobIntake intake(lengthChannel, jobChannel, idleLimitMs);
  intake.Begin(JobIntake::Clock::now());
  while (!intake.Step(JobIntake::Clock::now())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return intake.Text();
}
