// A stop or cancel ends a worker's blocked exchange at once: the worker is
// never left waiting on a silent server or a question while the window
// waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <wx/event.h>

#include "hostlink/TransferEvent.h"
#include "net/HttpConnection.h"
#include "net/LoopbackPeer.h"
#include "window/ProgressMeter.h"
#include "window/TransferWorker.h"

namespace {

// Connects, sends a request and waits for an answer that never comes.
class SilentExchangeWorker : public TransferWorker {
public:
  SilentExchangeWorker(wxEvtHandler* window, std::string url, bool askFirst = false)
      : TransferWorker(window), m_url(std::move(url)), m_askFirst(askFirst) {}

  std::atomic<bool> connected{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> askedStopped{false};

protected:
  ExitCode Entry() override {
    if (m_askFirst) askedStopped = AskNetworkError().stopped;
    HttpConnection http;
    ExchangeGuard guard(*this, http);
    // Far beyond the test's own limit: only an abort can end the wait.
    http.SetIoTimeout(3600);
    if (!http.Connect(wxString::FromUTF8(m_url.c_str()))) return nullptr;
    connected = true;
    if (http.SendRequestHead(true) != 0) return nullptr;
    answered = http.ReadFinalResponse();
    return nullptr;
  }

private:
  std::string m_url;
  bool m_askFirst;
};

void HoldUntilClosed(LoopbackPeer&, PeerConnection& c) {
  c.ReadHead();
  c.ReadAll();  // returns when the client's side goes away
}

TEST(TransferWorker, CancelEndsAnExchangeWithASilentServer) {
  LoopbackPeer peer(HoldUntilClosed);
  wxEvtHandler window;
  SilentExchangeWorker worker(&window, peer.Url("/f.bin"));
  ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
  while (!worker.connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the read
  worker.RequestCancel();
  worker.Wait();
  EXPECT_FALSE(worker.answered);
  EXPECT_TRUE(worker.IsCancelRequested());
  peer.Join();
}

TEST(TransferWorker, StopBeforeTheExchangeKeepsItFromConnecting) {
  std::atomic<int> accepted{0};
  LoopbackPeer peer([&](LoopbackPeer&, PeerConnection&) { ++accepted; });
  wxEvtHandler window;
  // The question is asked first; the stop releases it and then finds the
  // exchange before it connects.
  SilentExchangeWorker worker(&window, peer.Url("/f.bin"), /*askFirst=*/true);
  ASSERT_EQ(worker.Run(), wxTHREAD_NO_ERROR);
  while (!worker.GetNetworkQuestion().IsWaiting())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  worker.RequestStop();
  worker.Wait();
  EXPECT_TRUE(worker.askedStopped);
  EXPECT_FALSE(worker.connected);
  // Unblock the peer's accept so it can end.
  HttpConnection wake;
  wake.Connect(wxString::FromUTF8(peer.Url("/").c_str()));
  wake.Close();
  peer.Join();
}

// The rate a lane's row carries: its own with one lane; with several, the
// sum of the current rates of the lanes that move bytes, a lane without a
// file, with a question open or stalled past the rate window counting
// nothing.
class RateWorker : public TransferWorker {
public:
  explicit RateWorker(wxEvtHandler* window) : TransferWorker(window) {}
  using TransferWorker::ClearLaneRate;
  using TransferWorker::SummedRate;

protected:
  ExitCode Entry() override { return nullptr; }
};

TEST(TransferWorker, LaneRatesAddUp) {
  wxEvtHandler window;
  RateWorker one(&window);
  EXPECT_EQ(one.SummedRate(0, "own text", 1024.0f, 0), "own text");
  EXPECT_EQ(one.SummedRate(0, "", 1024.0f, 0), "");

  RateWorker three(&window);
  three.SetConcurrentFiles(3);
  EXPECT_EQ(three.SummedRate(0, "1.00KB/sec", 1024.0f, 0), "1.00KB/sec");
  EXPECT_EQ(three.SummedRate(2, "2.00KB/sec", 2048.0f, 0), "3.00KB/sec");
  EXPECT_EQ(three.SummedRate(0, "0.50KB/sec", 512.0f, 0), "2.50KB/sec");
  // No rate due: the window keeps its line.
  EXPECT_EQ(three.SummedRate(1, "", 4096.0f, 0), "");
  three.ClearLaneRate(2);
  EXPECT_EQ(three.SummedRate(1, "1.00KB/sec", 1024.0f, 0), "1.50KB/sec");
}

// Lane 0 moves 1 KB/s and lane 1 2 KB/s at time 0; then each case lets
// lane 1 do one thing and asks what lane 0's rate row at `at` carries.
TEST(TransferWorker, LaneThatStopsMovingLeavesTheSum) {
  wxEvtHandler window;
  const std::int64_t rateWindow = ProgressMeter::kRatePeriodMs;
  struct Case {
    const char* what;
    std::function<void(RateWorker&)> lane1;
    std::int64_t at;
    const char* sum;
  } cases[] = {
      {"both move", [](RateWorker&) {}, 100, "3.00KB/sec"},
      {"rows without a new rate keep the lane in",
       [&](RateWorker& w) { w.SummedRate(1, "", 0.0f, rateWindow); }, rateWindow + 500, "3.00KB/sec"},
      {"quiet for the rate window still counts", [](RateWorker&) {}, rateWindow, "3.00KB/sec"},
      {"a stall past the rate window", [](RateWorker&) {}, rateWindow + 1, "1.00KB/sec"},
      {"a question (or a stop, or the file's end)", [](RateWorker& w) { w.ClearLaneRate(1); }, 100,
       "1.00KB/sec"},
      {"back from a stall, before its next rate",
       [&](RateWorker& w) { w.SummedRate(1, "", 0.0f, 3 * rateWindow); }, 3 * rateWindow, "1.00KB/sec"},
      {"back from a stall with a new rate",
       [&](RateWorker& w) { w.SummedRate(1, "4.00KB/sec", 4096.0f, 3 * rateWindow); }, 3 * rateWindow,
       "5.00KB/sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RateWorker two(&window);
    two.SetConcurrentFiles(2);
    two.SummedRate(0, "1.00KB/sec", 1024.0f, 0);
    two.SummedRate(1, "2.00KB/sec", 2048.0f, 0);
    c.lane1(two);
    // Lane 0 keeps moving: a row of its own in between keeps it current.
    two.SummedRate(0, "", 0.0f, c.at);
    EXPECT_EQ(two.SummedRate(0, "1.00KB/sec", 1024.0f, c.at), c.sum);
  }
}

TEST(TransferWorker, ConcurrentFilesStayWithinOneToEight) {
  wxEvtHandler window;
  RateWorker worker(&window);
  EXPECT_EQ(worker.GetConcurrentFiles(), 1);
  const int cases[][2] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {8, 8}, {9, 8}, {1000, 8}};
  for (const auto& c : cases) {
    worker.SetConcurrentFiles(c[0]);
    EXPECT_EQ(worker.GetConcurrentFiles(), c[1]) << c[0];
  }
}

}  // namespace
