// Reports leave the GUI thread in the order they were handed over, reach
// the reference server's report page whole, and are drained at the end of
// the process until each is answered or failed, within a backstop that a
// request to end cuts short.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/LoopbackPeer.h"
#include "support/ReferenceServer.h"
#include "window/ReportSender.h"

namespace {

ReportRequest MakeReport(const std::string& url, const char* action) {
  ReportRequest r;
  r.url = wxString::FromUTF8(url.c_str());
  r.userAgent = "QuenTest/1.0";
  r.cookie = "sid=7";
  r.Add("_action", action);
  r.Add("_quenul_total_count", "3");
  r.Add("_quenul_folder", "");  // empty: left out
  return r;
}

TEST(ReportSender, SendsInOrderWithEveryFieldButTheEmptyOnes) {
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  {
    ReportSender sender;
    for (const char* action : {"_quenul_complete", "_quenul_complete", "_quenul_complete_all"})
      ASSERT_TRUE(sender.Send(MakeReport(server.Url("/report"), action)));
    EXPECT_TRUE(sender.Flush(20000));
  }
  const auto lines = server.ReportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"(["_action","_quenul_complete"],["_quenul_total_count","3"]])"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[2].find(R"(["_action","_quenul_complete_all"])"), std::string::npos);
  EXPECT_EQ(lines[0].find("_quenul_folder"), std::string::npos);
  EXPECT_NE(lines[0].find("sid=7"), std::string::npos);
}

// Reports share one kept connection; a server that keeps nothing still gets
// all. One that the server drops unread on the kept connection goes again
// on a new one when the drop is found before its last byte is written;
// found only after it, the report counts as failed: it never arrives twice.
TEST(ReportSender, ReportsShareAKeptConnectionAndOneItFailsGoesAgainOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    const char* secondUrl;
    int reused;  // requests that came on a kept connection; -1: as the drop fell
  } cases[] = {
      {"kept", {}, "/report", 2},
      {"dropped on the kept connection", {}, "/~drop/~times=1/report/2", -1},
      {"refused by the server", {"--no-keep-alive"}, "/report", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server(c.serverArgs);
    ASSERT_TRUE(server.IsUp());
    {
      ReportSender sender;
      ASSERT_TRUE(sender.Send(MakeReport(server.Url("/report"), "_quenul_complete")));
      ASSERT_TRUE(sender.Send(MakeReport(server.Url(c.secondUrl), "_quenul_complete")));
      ASSERT_TRUE(sender.Send(MakeReport(server.Url("/report"), "_quenul_complete_all")));
      EXPECT_TRUE(sender.Flush(20000));
    }
    const auto lines = server.ReportLines();
    int reused = 0;
    for (const auto& line : server.LogLines()) reused += line.find("\"reused\":true") != std::string::npos;
    if (c.reused >= 0) {
      EXPECT_EQ(lines.size(), 3u);
      EXPECT_EQ(reused, c.reused);
      continue;
    }
    // The first and the last arrive; the dropped one at most once.
    ASSERT_GE(lines.size(), 2u);
    ASSERT_LE(lines.size(), 3u);
    EXPECT_NE(lines.back().find("_quenul_complete_all"), std::string::npos);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("/report/2") != std::string::npos; }),
              lines.size() - 2);
  }
}

// Each report reaches the server once. A server that read a report whole
// and then reset its connection has it, whatever became of the answer: it
// is not sent again. One that closes idle connections after a second still
// gets every report, whenever the next one comes; interim answers before
// the final one leave the exchange sound and its connection kept.
TEST(ReportSender, EachReportReachesTheServerOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> serverArgs;
    const char* url;
    std::vector<int> pausesMs;  // before each report after the first
    int reused;                 // requests on a kept connection; -1: any
  } cases[] = {
      // Every second request of a connection is read, recorded, then reset.
      {"read whole, then reset", {}, "/~reset_request=2/report", {0, 0, 0, 0}, 2},
      {"idle connections closed after 1 s", {"--keep-alive-timeout", "1"}, "/report",
       {600, 900, 1000, 1050, 1100, 1500}, -1},
      {"interim answers", {}, "/~interim=102:103/report", {0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server(c.serverArgs);
    ASSERT_TRUE(server.IsUp());
    const int reports = static_cast<int>(c.pausesMs.size()) + 1;
    {
      ReportSender sender;
      for (int i = 0; i < reports; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.pausesMs[i - 1]));
        ReportRequest r = MakeReport(server.Url(c.url), "_quendl_complete");
        r.Add("_quendl_filename", "f" + std::to_string(i));
        ASSERT_TRUE(sender.Send(std::move(r)));
        ASSERT_TRUE(sender.Flush(20000));
      }
    }
    const auto recorded = server.ReportLines();
    const auto requests = server.LogLines();
    for (int i = 0; i < reports; ++i) {
      const std::string field = "[\"_quendl_filename\",\"f" + std::to_string(i) + "\"]";
      auto count = [&](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(field) != std::string::npos; });
      };
      EXPECT_EQ(count(recorded), 1) << i;
      EXPECT_EQ(count(requests), 1) << i;
    }
    if (c.reused >= 0) {
      int reused = 0;
      for (const auto& line : requests) reused += line.find("\"reused\":true") != std::string::npos;
      EXPECT_EQ(reused, c.reused);
    }
  }
}

TEST(ReportSender, RefusesAUrlThatIsNotAbsoluteHttp) {
  ReportSender sender;
  for (const char* url : {"", "/report", "report.php", "ftp://127.0.0.1/report", "file:///tmp/x"})
    EXPECT_FALSE(sender.Send(MakeReport(url, "_quendl_cancel"))) << url;
  EXPECT_TRUE(sender.Flush(0));
}

// The backstop of the drain cuts a page that never answers; the sender's
// end then waits for nothing.
TEST(ReportSender, DrainBackstopCutsOffASilentReportPage) {
  LoopbackPeer peer([](LoopbackPeer&, PeerConnection& c) {
    c.ReadHead();
    c.ReadAll();
  });
  {
    ReportSender sender;
    ASSERT_TRUE(sender.Send(MakeReport(peer.Url("/report"), "_quenul_cancel")));
    EXPECT_FALSE(sender.Flush(200));
    EXPECT_FALSE(sender.Drain(300, nullptr));
    // Cut off: nothing more is taken.
    EXPECT_FALSE(sender.Send(MakeReport(peer.Url("/report"), "_quenul_cancel")));
  }
  peer.Join();
}

// A drain has no limit of its own but the backstop: a queue that takes
// longer than any fixed wait still goes out whole, in order.
TEST(ReportSender, DrainSendsEveryQueuedReportOfASlowPage) {
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  constexpr int kReports = 14;  // 300 ms each: several seconds in all
  {
    ReportSender sender;
    for (int i = 0; i < kReports; ++i) {
      ReportRequest r = MakeReport(server.Url("/~delay_ms=300/report"), "_quendl_complete");
      r.Add("_quendl_filename", "f" + std::to_string(i));
      ASSERT_TRUE(sender.Send(std::move(r)));
    }
    EXPECT_TRUE(sender.Drain(120000, [] { return false; }));
  }
  const auto lines = server.ReportLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kReports));
  for (int i = 0; i < kReports; ++i)
    EXPECT_NE(lines[i].find("[\"_quendl_filename\",\"f" + std::to_string(i) + "\"]"), std::string::npos) << i;
}

// A report that fails is not tried again, and the ones after it still go.
// A request to end (the second SIGTERM) stops the drain at once and drops
// the rest.
TEST(ReportSender, FailedReportIsNotRetriedAndEndNowDropsTheRest) {
  ReferenceServer server;
  ASSERT_TRUE(server.IsUp());
  ReportSender sender;
  ASSERT_TRUE(sender.Send(MakeReport(server.Url("/~status=500/report"), "_quenul_complete")));
  ASSERT_TRUE(sender.Send(MakeReport(server.Url("/report"), "_quenul_complete_all")));
  EXPECT_TRUE(sender.Drain(60000, nullptr));
  EXPECT_EQ(server.ReportLines().size(), 1u);
  int posted = 0;
  for (const auto& line : server.LogLines()) posted += line.find("\"page\":\"report\"") != std::string::npos;
  EXPECT_EQ(posted, 2);

  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(sender.Send(MakeReport(server.Url("/~delay_ms=300/report"), "_quenul_cancel")));
  EXPECT_FALSE(sender.Drain(600000, [] { return true; }));
  EXPECT_LT(server.ReportLines().size(), 21u);
}

}  // namespace
