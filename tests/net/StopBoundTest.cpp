// An abort from another thread ends an exchange soon in every state it can
// block in: the name lookup, the connect, the wait for an answer, and the
// reachability probe that a receive time-out starts. The servers and the
// resolver never answer, so only the abort can end the wait in time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "SilentPeers.h"
#include "net/HttpConnection.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: a stop must end the exchange well within this on a loaded machine.
constexpr auto kStopBound = std::chrono::seconds(3);
// Safety limit for the test's own waits.
constexpr auto kSafety = std::chrono::seconds(20);

// One exchange on its own thread: connect, send a GET head, read the answer.
class Exchange {
public:
  Exchange(const std::string& url, int ioTimeoutSec) {
    m_http.SetIoTimeout(ioTimeoutSec);
    m_done = std::async(std::launch::async, [this, url] {
      if (!m_http.Connect(wxString::FromUTF8(url.c_str()))) return false;
      if (m_http.SendRequestHead(true) != 0) return false;
      return m_http.ReadFinalResponse();
    });
  }
  ~Exchange() {
    m_http.Abort();
    if (m_done.valid()) m_done.wait();
  }

  // Aborts, and tells whether the exchange then ended (failed) within the
  // bound; "" when it did.
  std::string AbortAndExpectEnd() {
    if (m_done.wait_for(milliseconds(0)) == std::future_status::ready)
      return "the exchange ended before the abort";
    m_http.Abort();
    if (m_done.wait_for(kStopBound) != std::future_status::ready) {
      const std::string failure = "the exchange was still blocked 3 s after the abort";
      ReportEarly(failure);
      return failure;
    }
    if (m_done.get()) return "an aborted exchange reported success";
    return "";
  }
  bool Ended() { return m_done.wait_for(milliseconds(0)) == std::future_status::ready; }

private:
  HttpConnection m_http;
  std::future<bool> m_done;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = Clock::now() + kSafety;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

}  // namespace

TEST(StopBound, AbortEndsEachBlockedStateOfASilentServer) {
  struct Case {
    std::string name;
    // Before the exchange starts: true to fill the server's accept queue,
    // so the connect itself hangs.
    bool clogFirst;
    // After the request has arrived: fill the queue, so the probe that the
    // receive time-out starts hangs in its connect.
    bool clogAfterRequest;
    // How long the exchange runs into its state before the abort.
    milliseconds into;
  };
  const std::vector<Case> cases = {
      {"waiting for the answer", false, false, milliseconds(300)},
      // The receive times out after 1 s; its probe then waits 1 s for the
      // connect and up to 30 s more.
      {"probing the server after a receive time-out", false, true, milliseconds(2500)},
      {"connecting to a server that takes no more connections", true, false, milliseconds(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StalledServer server;
    if (c.clogFirst) {
      ASSERT_TRUE(server.Clog());
    }
    Exchange exchange(server.Url("/f.bin"), 1);
    if (!c.clogFirst) {
      ASSERT_TRUE(WaitFor([&] { return server.RequestSeen(); }));
      if (c.clogAfterRequest) {
        ASSERT_TRUE(server.Clog());
      }
    }
    std::this_thread::sleep_for(c.into);
    EXPECT_EQ(exchange.AbortAndExpectEnd(), "");
  }
}

TEST(StopBound, AbortEndsANameLookupThatHangs) {
  const IsolatedRun run = RunWithSilentDns([](SilentDns& dns) -> std::string {
    Exchange exchange("http://stop-bound.test:8080/f.bin", 1);
    const auto end = Clock::now() + kSafety;
    while (dns.Queries() == 0) {
      if (exchange.Ended()) return "the lookup ended without asking the test's resolver";
      if (Clock::now() > end) return "the lookup never reached the test's resolver";
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(300));
    return exchange.AbortAndExpectEnd();
  });
  if (run.skipped) GTEST_SKIP() << "no private mount namespace here: " << run.failure;
  EXPECT_EQ(run.failure, "");
}

TEST(StopBound, NameLookupThatNeverEndsIsGivenUp) {
  // The resolver is set to try for minutes; the connect gives up by itself.
  const IsolatedRun run = RunWithSilentDns([](SilentDns&) -> std::string {
    HttpConnection http;
    const auto start = Clock::now();
    if (http.Connect("http://stop-bound.test:8080/f.bin")) return "a name without an answer connected";
    if (Clock::now() - start > std::chrono::seconds(25)) return "the lookup was not given up in time";
    return "";
  });
  if (run.skipped) GTEST_SKIP() << "no private mount namespace here: " << run.failure;
  EXPECT_EQ(run.failure, "");
}
