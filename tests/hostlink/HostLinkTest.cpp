#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/socket.h>

#include "TestChannels.h"
#include "hostlink/HostLink.h"
#include "hostlink/SharedMemoryChannel.h"
#include "os/sockets/ActiveSocket.h"
#include "support/WxTestUtil.h"

namespace {

// A link on channel numbers and an instance name private to this process.
class HostLinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    wxSocketBase::Initialize();
    config.statusChannel = names.Take(1);
    config.jobChannel = names.Take(2);
    config.portChannel = names.Take(3);
    config.jobLengthChannel = names.Take(5);
    config.windowClass = "TestFrame";
    config.instanceName = wxString::Format("QUENDAL_TEST_%lu", wxGetProcessId());
    // The host holds its blocks open all along: on Windows a block lives only
    // while someone has it open.
    hostStatus = std::make_unique<SharedMemoryChannel>(config.statusChannel, kChannelSize);
    hostPort = std::make_unique<SharedMemoryChannel>(config.portChannel, kPortChannelSize);
    frame = new wxFrame(nullptr, wxID_ANY, "host link test");
  }
  void TearDown() override {
    link.reset();
    frame->Destroy();
    PumpFor(20);
  }
  std::unique_ptr<HostLink> MakeLink() {
    auto l = std::make_unique<HostLink>(frame, config);
    l->SetJobHandler([this](const wxString& text) { jobs.push_back(text); });
    return l;
  }
  // GTK finishes a show only once events run; hiding before that is lost.
  void HideFrame() {
    PumpUntil([&] { return frame->IsShownOnScreen(); });
    frame->Hide();
    PumpUntil([&] { return !frame->IsShownOnScreen(); });
  }
  SharedMemoryChannel Channel(int number, std::size_t size) { return SharedMemoryChannel(number, size); }
  NamedEvent StatusEvent() { return NamedEvent("QUENDAL_MUTEX_" + std::to_string(config.statusChannel)); }

  TestChannels names;
  HostLinkConfig config;
  std::unique_ptr<SharedMemoryChannel> hostStatus, hostPort;
  wxFrame* frame = nullptr;
  std::unique_ptr<HostLink> link;
  std::vector<wxString> jobs;
};

// The host's end of the wake-up connection, on a thread of its own (the
// socket kit: the toolkit's sockets need the GUI thread on Windows).
class HostConnection {
public:
  explicit HostConnection(int port) {
    m_connected = m_socket.Initialize() && m_socket.Open("127.0.0.1", static_cast<std::uint16_t>(port));
  }
  bool IsConnected() const { return m_connected; }
  void Send(unsigned char byte) { m_socket.Send(&byte, 1); }
  // In one write, so the module reads them at once.
  void Send(const std::vector<unsigned char>& bytes) { m_socket.Send(bytes.data(), bytes.size()); }
  // Blocks until the module closes its end (true) or sends a byte (false).
  bool WaitUntilClosedByModule() {
    m_socket.SetReceiveTimeout(20);
    return m_socket.Receive(1) == 0;
  }

private:
  CActiveSocket m_socket;
  bool m_connected = false;
};

// Puts one job into the channels and feeds it after the wake bytes.
void FeedJob(const HostLinkConfig& config, HostConnection& connection, const std::vector<unsigned char>& wake,
             const std::vector<std::u16string>& chunks) {
  SharedMemoryChannel length(config.jobLengthChannel, kJobLengthChannelSize);
  SharedMemoryChannel job(config.jobChannel, kChannelSize);
  std::size_t total = 0;
  for (const auto& c : chunks) total += c.size();
  length.WriteText(wxString::Format("%zu", total));
  job.WriteUnits(chunks[0]);
  for (unsigned char b : wake) connection.Send(b);
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    while (job.ReadUnits() != u"Complete") std::this_thread::sleep_for(std::chrono::milliseconds(1));
    job.WriteUnits(chunks[i]);
  }
  while (!job.ReadUnits().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(HostLinkTest, StartShowsTheWindowPublishesPortAndStatusAndSignals) {
  link = MakeLink();
  NamedEvent status = StatusEvent();
  EXPECT_FALSE(status.Wait(0));
  ASSERT_TRUE(link->Start());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(link->IsStarted());
  EXPECT_GE(link->GetPort(), kFirstWakePort);
  EXPECT_LE(link->GetPort(), kLastWakePort);
  EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), wxString::Format("%d", link->GetPort()));
  EXPECT_EQ(Channel(config.statusChannel, kChannelSize).ReadText(), "TestFrame Running");
  EXPECT_TRUE(status.Wait(0));

  // Destruction leaves the end note without signalling.
  link.reset();
  EXPECT_EQ(Channel(config.statusChannel, kChannelSize).ReadText(), "TestFrame NOT Running");
  EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), "0");
  EXPECT_FALSE(status.Wait(0));
}

TEST_F(HostLinkTest, ALinkNeverStartedWritesNothingWhenDestroyed) {
  Channel(config.statusChannel, kChannelSize).WriteText("untouched");
  link = MakeLink();
  link.reset();
  EXPECT_EQ(Channel(config.statusChannel, kChannelSize).ReadText(), "untouched");
  EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), "");
}

// The listeners of other programs (or another module) that a port may meet.
struct OtherListener {
  const char* name;
  bool anyAddress;
  wxSocketFlags flags;
};
const OtherListener kOtherListeners[] = {
    {"loopback, reusable (another module)", false, wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR},
    {"every address, reusable", true, wxSOCKET_NOWAIT | wxSOCKET_REUSEADDR},
    {"loopback, plain", false, wxSOCKET_NOWAIT},
};
using HeldListener = std::unique_ptr<wxSocketServer, void (*)(wxSocketServer*)>;
// Such a listener on the port; null when the bind was refused.
HeldListener ListenAsOther(const OtherListener& other, int port) {
  wxIPV4address address;
  if (other.anyAddress)
    address.AnyAddress();
  else
    address.Hostname("127.0.0.1");
  address.Service(static_cast<unsigned short>(port));
  HeldListener server(new wxSocketServer(address, other.flags), [](wxSocketServer* s) { s->Destroy(); });
  if (!server->IsOk()) server.reset();
  return server;
}

TEST_F(HostLinkTest, PortsHeldElsewhereAreSkipped) {
  for (const OtherListener& c : kOtherListeners) {
    SCOPED_TRACE(c.name);
    // Hold the first two ports that are free now, as another program would.
    std::vector<HeldListener> held;
    std::vector<int> heldPorts;
    for (int port = kFirstWakePort; port <= kLastWakePort && held.size() < 2; ++port) {
      if (HeldListener server = ListenAsOther(c, port)) {
        held.push_back(std::move(server));
        heldPorts.push_back(port);
      }
    }
    ASSERT_EQ(held.size(), 2u);
    link = MakeLink();
    ASSERT_TRUE(link->Start());
    // A port in TIME_WAIT refuses a plain holder but not the listener, so
    // the listener may take a lower port; never one that is held.
    for (int port : heldPorts) EXPECT_NE(link->GetPort(), port);
    EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), wxString::Format("%d", link->GetPort()));
    link.reset();
    held.clear();
    // Start shows the window, and showing it twice is refused: a new one.
    frame->Destroy();
    frame = new wxFrame(nullptr, wxID_ANY, "host link test");
    PumpFor(20);  // sockets are closed once idle
  }
}

// Another module's listener (or any program) started after ours, whatever
// options it sets, cannot bind the port we publish, so the host's wake byte
// reaches this module and no other.
TEST_F(HostLinkTest, NoOtherListenerBindsThePublishedPort) {
  link = MakeLink();
  ASSERT_TRUE(link->Start());
  const int port = link->GetPort();
  for (const OtherListener& c : kOtherListeners) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ListenAsOther(c, port)) << "port " << port << " bound a second time";
  }
}

TEST_F(HostLinkTest, AWindowAlreadyShownIsRefusedWithNothingWritten) {
  frame->Show();
  link = MakeLink();
  EXPECT_FALSE(link->Start());
  EXPECT_FALSE(link->IsStarted());
  EXPECT_EQ(Channel(config.statusChannel, kChannelSize).ReadText(), "");
  EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), "");
}

TEST_F(HostLinkTest, NoFreePortReportsNotRunningWithoutSignalling) {
  wxIPV4address address;
  address.Hostname("127.0.0.1");
  address.Service(0);
  wxSocketServer holder(address, wxSOCKET_NOWAIT);
  ASSERT_TRUE(holder.IsOk());
  wxIPV4address bound;
  holder.GetLocal(bound);
  config.firstPort = config.lastPort = bound.Service();

  Channel(config.portChannel, kPortChannelSize).WriteText("1234");
  link = MakeLink();
  NamedEvent status = StatusEvent();
  EXPECT_FALSE(link->Start());
  EXPECT_FALSE(link->IsStarted());
  EXPECT_EQ(Channel(config.statusChannel, kChannelSize).ReadText(), "TestFrame NOT Running");
  EXPECT_EQ(Channel(config.portChannel, kPortChannelSize).ReadText(), "0");
  EXPECT_FALSE(status.Wait(0));
}

TEST_F(HostLinkTest, EachWakeByteTakesOneWholeJobAndLaterOnesBringTheWindowBack) {
  link = MakeLink();
  ASSERT_TRUE(link->Start());
  const int port = link->GetPort();
  std::unique_ptr<HostConnection> connection;
  std::thread([&] { connection = std::make_unique<HostConnection>(port); }).join();
  ASSERT_TRUE(connection->IsConnected());

  struct Case {
    const char* name;
    std::vector<unsigned char> wake;  // bytes before the job is fed
    std::vector<std::u16string> chunks;
    bool hideFirst;
  } cases[] = {
      {"first job", {HOST_WAKE_BYTE}, {u"{\"a\":1}"}, false},
      {"other bytes are ignored", {0x55, 0x00, HOST_WAKE_BYTE}, {u"second ", u"job"}, true},
      {"third job", {HOST_WAKE_BYTE}, {std::u16string(25599, u'x'), std::u16string(10, u'y')}, true},
  };
  std::size_t expectedJobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hideFirst) HideFrame();
    std::thread feeder([&] { FeedJob(config, *connection, c.wake, c.chunks); });
    const bool handled = PumpUntil([&] { return jobs.size() > expectedJobs; }, 20000);
    feeder.join();
    ASSERT_TRUE(handled);
    ++expectedJobs;
    std::u16string whole;
    for (const auto& chunk : c.chunks) whole += chunk;
    EXPECT_EQ(SharedMemoryChannel::ToUtf16(jobs.back()), whole);
    EXPECT_EQ(link->GetWakeCount(), static_cast<int>(expectedJobs));
    // From the second wake-up on the window comes back to the front.
    if (c.hideFirst) {
      EXPECT_TRUE(frame->IsShown());
    }
  }
  PumpFor(50);
  EXPECT_EQ(jobs.size(), expectedJobs);  // the ignored bytes started nothing
  std::thread([&] { connection.reset(); }).join();
}

// The host connects first, right after "Running": whoever connects later
// is closed at once and never drops the host's connection; once the host
// closes its own, the next connection is taken.
TEST_F(HostLinkTest, TheFirstConnectionIsKeptUntilItCloses) {
  link = MakeLink();
  ASSERT_TRUE(link->Start());
  const int port = link->GetPort();
  std::unique_ptr<HostConnection> host, intruder, next;
  std::thread([&] { host = std::make_unique<HostConnection>(port); }).join();
  ASSERT_TRUE(host->IsConnected());
  std::thread feeder([&] { FeedJob(config, *host, {HOST_WAKE_BYTE}, {u"over the first"}); });
  ASSERT_TRUE(PumpUntil([&] { return jobs.size() == 1; }, 20000));
  feeder.join();

  std::thread([&] { intruder = std::make_unique<HostConnection>(port); }).join();
  ASSERT_TRUE(intruder->IsConnected());
  std::atomic<int> intruderState{0};  // 0 open, 1 closed by the module, 2 other
  std::thread reader([&] { intruderState = intruder->WaitUntilClosedByModule() ? 1 : 2; });
  const bool settled = PumpUntil([&] { return intruderState != 0; }, 20000);
  reader.join();
  ASSERT_TRUE(settled);
  EXPECT_EQ(intruderState, 1);

  // The host's connection still wakes the module.
  feeder = std::thread([&] { FeedJob(config, *host, {HOST_WAKE_BYTE}, {u"first again"}); });
  ASSERT_TRUE(PumpUntil([&] { return jobs.size() == 2; }, 20000));
  feeder.join();
  EXPECT_EQ(jobs.back(), "first again");

  // Closed by the host: the next connection is the held one.
  std::thread([&] { host.reset(); }).join();
  PumpFor(50);
  std::thread([&] { next = std::make_unique<HostConnection>(port); }).join();
  ASSERT_TRUE(next->IsConnected());
  feeder = std::thread([&] { FeedJob(config, *next, {HOST_WAKE_BYTE}, {u"over the next"}); });
  ASSERT_TRUE(PumpUntil([&] { return jobs.size() == 3; }, 20000));
  feeder.join();
  EXPECT_EQ(jobs.back(), "over the next");
  std::thread([&] { intruder.reset(); next.reset(); }).join();
}

// A wake byte with no chunk behind it does not hold the window: the event
// loop runs while the exchange waits. Two wake bytes come at once; the first
// job is ready, the second job's chunk is written only after an event queued
// by the first job's handler has run. A window held by the waiting second
// exchange could never run that event (the limit for a silent host is far
// beyond the wait here), so the second job would never come.
TEST_F(HostLinkTest, AWaitingExchangeLeavesTheWindowRunning) {
  config.chunkIdleLimitMs = 120000;
  link = std::make_unique<HostLink>(frame, config);
  std::atomic<bool> windowRan{false};
  link->SetJobHandler([&](const wxString& text) {
    jobs.push_back(text);
    if (jobs.size() == 1) wxTheApp->CallAfter([&] { windowRan = true; });
  });
  ASSERT_TRUE(link->Start());
  const int port = link->GetPort();
  std::unique_ptr<HostConnection> host;
  std::thread([&] { host = std::make_unique<HostConnection>(port); }).join();
  ASSERT_TRUE(host->IsConnected());

  std::atomic<bool> giveUp{false};
  std::thread feeder([&] {
    SharedMemoryChannel length(config.jobLengthChannel, kJobLengthChannelSize);
    SharedMemoryChannel job(config.jobChannel, kChannelSize);
    length.WriteText("5");
    job.WriteUnits(u"first");
    host->Send(std::vector<unsigned char>{HOST_WAKE_BYTE, HOST_WAKE_BYTE});
    while (!windowRan && !giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    job.WriteUnits(u"later");
  });
  const bool both = PumpUntil([&] { return jobs.size() == 2; }, 20000);
  giveUp = true;
  feeder.join();
  ASSERT_TRUE(both) << "the window did not run while the second exchange waited";
  EXPECT_EQ(jobs[0], "first");
  EXPECT_EQ(jobs[1], "later");
  std::thread([&] { host.reset(); }).join();
}

}  // namespace
