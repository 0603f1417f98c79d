// Reports leave the GUI thread in the order they were handed over, reach
// the reference server's report page whole, and never hold up a quit for
// longer than the sender's limit.
#include <gtest/gtest.h>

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

TEST(ReportSender, RefusesAUrlThatIsNotAbsoluteHttp) {
  ReportSender sender;
  for (const char* url : {"", "/report", "report.php", "ftp://127.0.0.1/report", "file:///tmp/x"})
    EXPECT_FALSE(sender.Send(MakeReport(url, "_quendl_cancel"))) << url;
  EXPECT_TRUE(sender.Flush(0));
}

TEST(ReportSender, QuitCutsOffASilentReportPage) {
  LoopbackPeer peer([](LoopbackPeer&, PeerConnection& c) {
    c.ReadHead();
    c.ReadAll();
  });
  {
    ReportSender sender;
    ASSERT_TRUE(sender.Send(MakeReport(peer.Url("/report"), "_quenul_cancel")));
    EXPECT_FALSE(sender.Flush(200));
    // The destructor waits its limit, then aborts the exchange.
  }
  peer.Join();
}

}  // namespace
