#include "hostlink/HostLink.h"

#include <chrono>
#include <climits>
#include <thread>

#include <wx/frame.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "hostlink/SharedMemoryChannel.h"
#include "os/desktop/ForegroundWindow.h"
#include "os/sockets/WakeListener.h"

namespace {
// How often the listener is looked at: a wake byte waits at most this long.
constexpr int kWakePollMs = 20;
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

  m_portChannel->WriteText(wxString::Format("%d", m_port));
  m_status->WriteText(m_config.windowClass + " Running");
  m_status->Signal();
  m_started = true;
  return true;
}

void HostLink::Poll() {
  if (m_inJob || !m_listener) return;
  m_listener->AcceptWaiting();
  std::string bytes;
  m_listener->ReadWaiting(bytes);
  // Every byte that is waiting is one wake-up of its own.
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) != HOST_WAKE_BYTE) continue;
    m_inJob = true;
    const wxString text = ReceiveJobText(*m_jobLength, *m_job, m_config.chunkIdleLimitMs);
    if (m_jobHandler) m_jobHandler(text);
    m_inJob = false;
    ++m_wakeCount;
    if (m_wakeCount > 1) BringToFront();
  }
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

wxString HostLink::ReceiveJobText(SharedMemoryChannel& lengthChannel, SharedMemoryChannel& jobChannel,
                                  int idleLimitMs) {
  using Clock = std::chrono::steady_clock;
  static const std::u16string kComplete = u"Complete";
  const auto pause = std::chrono::milliseconds(1);

  long long expected = ParseLeadingInteger(lengthChannel.ReadText());
  std::u16string result;
  do {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(idleLimitMs);
    std::u16string chunk;
    bool arrived = false;
    for (;;) {
      chunk = jobChannel.ReadUnits();
      std::this_thread::sleep_for(pause);
      if (!chunk.empty() && chunk != kComplete) {
        // The host copies without a lock: take a chunk only once two reads
        // agree, so a copy caught half-way is never taken.
        if (jobChannel.ReadUnits() == chunk) {
          arrived = true;
          break;
        }
      }
      if (Clock::now() >= deadline) break;
    }
    if (!arrived) break;
    if (expected > 0) expected -= static_cast<long long>(chunk.size());
    result += chunk;
    jobChannel.WriteText("Complete");
  } while (expected > 0);

  jobChannel.WriteText(wxString());
  return SharedMemoryChannel::FromUtf16(result);
}
