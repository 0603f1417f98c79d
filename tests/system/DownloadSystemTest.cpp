// The real download module, driven the way a user drives it (buttons,
// radio buttons and dialog buttons pressed by their labels), fetches real
// files from the reference server on loopback into a fresh save folder.
// Every downloaded file is compared with its source by SHA-256.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestCertificates.h"  // tests/net
#include "TransferScenario.h"
#include "support/ReferenceServer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

enum class Outcome {
  Equal,      // downloaded, equal to its source
  Failed,     // given up: no report for it, never equal by accident
  Untouched,  // skipped: the local file is as it was before the run
  SavedAs,    // saved under another name: the local file as it was, reported
};

enum class Local { None, Head, Other };  // what the save folder holds first

struct DlFile {
  std::string name;             // the job's "name" (may hold folders)
  std::int64_t size;            // bytes served; -1: not on the server (404)
  Outcome outcome = Outcome::Equal;
  std::string switches = "";    // URL switches before /files
  std::string query = "";       // e.g. "?id=7"
  Local local = Local::None;
  std::int64_t localBytes = 0;  // size of the local file made first
};

struct DlRun {
  std::vector<JsonValue> requests;
  std::vector<JsonValue> reports;
  HostRun host;
  std::string saveFolder;
  std::string filesFolder;
  const TransferScenario* scenario;
};

struct DownloadCase {
  const char* name;
  std::vector<DlFile> files;
  std::vector<std::string> steps;  // after the job; "$BASE": the server's address
  int complete = -1;                // complete_all counts; -1: none expected
  int incomplete = -1;
  bool cancelReport = false;
  int closeMode = 2;
  const char* lang = "en";
  bool fileSizeQuery = false;
  bool autoClose = false;
  std::vector<std::string> serverArgs = {};
  bool https = false;
  std::function<void(const DlRun&)> check = nullptr;
  int concurrentFiles = 0;  // the job's ConcurrentFiles; 0: not in the job
  const char* host = "127.0.0.1";  // in the job's URLs; "[::1]" with --bind ::1
};

void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

std::string ServedName(const DlFile& f) {
  const auto cut = f.name.find_last_of("/\\");
  return cut == std::string::npos ? f.name : f.name.substr(cut + 1);
}

const std::vector<std::string> kRunToEnd = {"press", "Start", "wait-enabled", "Start", "close", "wait-exit"};

class DownloadSystemTest : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadSystemTest, DownloadedFilesAndReportsAreAsTheUserExpects) {
  const DownloadCase& c = GetParam();
  TransferScenario s;
  const std::string files = s.Path("files");
  const std::string save = s.Path("save");
  fs::create_directories(files);
  fs::create_directories(save);
  std::vector<std::string> serverArgs = {"--files", files};
  serverArgs.insert(serverArgs.end(), c.serverArgs.begin(), c.serverArgs.end());
  if (c.https) {
    const auto& certs = TestCertificates::Get();
    serverArgs.insert(serverArgs.end(), {"--cert", certs.goodChain, "--key", certs.key});
  }
  ReferenceServer server(serverArgs);
  ASSERT_TRUE(server.IsUp());
  const std::string scheme = c.https ? "https" : "http";

  JobText job("QuenDL");
  job.Property("DownloadReadBlockSize", JobText::Str("65536"))
      .Property("FileBufferSize", JobText::Str("8192"))
      .Property("useragent", JobText::Str("quen system test"))
      .Property("UseFileSizeQueryString", c.fileSizeQuery ? "true" : "false")
      .Property("ProgramTitle", JobText::Str(""))
      .Property("DownloadCompleteURL", JobText::Str(server.Url("/report", scheme, c.host)))
      .Property("VelaAutoClose", c.autoClose ? "true" : "false")
      .Property("VelaCloseMode", JobText::Str(std::to_string(c.closeMode)))
      .Property("SetFolder", JobText::Str(save));
  if (c.concurrentFiles > 0) job.Property("ConcurrentFiles", JobText::Str(std::to_string(c.concurrentFiles)));
  std::vector<std::string> localBefore(c.files.size());
  for (unsigned i = 0; i < c.files.size(); ++i) {
    const DlFile& f = c.files[i];
    if (f.size >= 0) s.MakeFile("files/" + ServedName(f), f.size, 200 + i);
    if (f.local != Local::None) {
      // The same bytes' head, or other bytes, as an earlier run left them.
      s.MakeFile("save/" + f.name, f.localBytes, f.local == Local::Head ? 200 + i : 900 + i);
      localBefore[i] = Sha256OfFile(save + "/" + f.name);
    }
    job.File({{"url", JobText::Str(server.Url(f.switches + "/files/" + ServedName(f) + f.query, scheme, c.host))},
              {"name", JobText::Str(f.name)},
              {"size", JobText::Str(std::to_string(f.size < 0 ? 1000 : f.size))},
              {"cookie", JobText::Str("session=system")},
              {"charset", JobText::Str("UTF-8")}});
  }

  HostOptions options;
  options.product = "QuenDL";
  options.lang = c.lang;
  if (c.https) options.env.emplace_back("SSL_CERT_FILE", TestCertificates::Get().caFile);
  DlRun run;
  run.host = s.RunJob(options, job, c.steps, server.Url("", scheme, c.host));
  EXPECT_EQ(run.host.status, "0") << run.host.out << run.host.err;
  run.requests = ParseJsonLines(server.LogLines());
  run.reports = ParseJsonLines(server.ReportLines());
  run.saveFolder = save;
  run.filesFolder = files;
  run.scenario = &s;

  for (unsigned i = 0; i < c.files.size(); ++i) {
    const DlFile& f = c.files[i];
    SCOPED_TRACE(f.name);
    const std::string local = save + "/" + f.name;
    const std::string source = files + "/" + ServedName(f);
    if (f.outcome == Outcome::Equal) {
      EXPECT_EQ(Sha256OfFile(local), Sha256OfFile(source));
    } else if (f.outcome == Outcome::Untouched || f.outcome == Outcome::SavedAs) {
      EXPECT_EQ(Sha256OfFile(local), localBefore[i]);
    } else if (f.size >= 0 && FileExists(local)) {
      EXPECT_NE(Sha256OfFile(local), Sha256OfFile(source));
    }
    int reported = 0;
    for (const auto& r : ReportsOf(run.reports, "_quendl_complete"))
      if (Field(r, "_quendl_filename") == ServedName(f)) {
        ++reported;
        EXPECT_EQ(Field(r, "_quendl_filesize"), std::to_string(f.size));
        EXPECT_EQ(Field(r, "_quendl_session"), "session=system");
      }
    EXPECT_EQ(reported, f.outcome == Outcome::Equal || f.outcome == Outcome::SavedAs ? 1 : 0);
  }
  const auto all = ReportsOf(run.reports, "_quendl_complete_all");
  if (c.complete >= 0) {
    ASSERT_FALSE(all.empty()) << run.host.out;
    EXPECT_EQ(Field(all.back(), "_quendl_total_count"), std::to_string(c.files.size()));
    EXPECT_EQ(Field(all.back(), "_quendl_complete_count"), std::to_string(c.complete));
    EXPECT_EQ(Field(all.back(), "_quendl_incomplete_count"), std::to_string(c.incomplete));
  }
  EXPECT_EQ(ReportsOf(run.reports, "_quendl_cancel").size(), c.cancelReport ? 1u : 0u) << run.host.out;
  if (c.check) c.check(run);
}

// The GETs of one served file, in order.
std::vector<JsonValue> GetsOf(const DlRun& run, const std::string& served) {
  std::vector<JsonValue> gets;
  for (const auto& r : run.requests)
    if (r["method"].AsText() == "GET" && r["path"].AsText().find("/files/" + served) != std::string::npos)
      gets.push_back(r);
  return gets;
}

void QueryCarriesFileSize(const DlRun& run) {
  const auto gets = GetsOf(run, "query.bin");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0]["query"].AsText(), "id=7&_filesize=0");
  // A URL without a query of its own gets no extra query.
  for (const auto& g : GetsOf(run, "length.bin")) EXPECT_EQ(g["query"].AsText(), "");
  EXPECT_TRUE(FileExists(run.saveFolder + "/sub/dir/nested.bin"));
}

// One GET for the file, asking for the bytes after the local ones; the
// status the server gave.
void ExpectOneRangedGet(const DlRun& run, const std::string& served, std::int64_t from, const char* status) {
  const auto gets = GetsOf(run, served);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(Header(gets[0], "Range"), "bytes=" + std::to_string(from) + "-");
  EXPECT_EQ(gets[0]["status"].AsText(), status);
}

void OneGetWithoutRange(const DlRun& run) {
  const auto gets = GetsOf(run, "exists.bin");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(Header(gets[0], "Range"), "");
}

void NoGet(const DlRun& run) { EXPECT_TRUE(GetsOf(run, "exists.bin").empty()); }

// Saved under the chosen name; the existing file keeps its bytes.
void SavedAsCopy(const DlRun& run) {
  EXPECT_EQ(Sha256OfFile(run.saveFolder + "/copy.bin"), Sha256OfFile(run.filesFolder + "/exists.bin"));
}

void RetriedWithRange(const DlRun& run) {
  const auto gets = GetsOf(run, "cut.bin");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_TRUE(gets[0]["cut"].AsBool());
  EXPECT_EQ(Header(gets[1], "Range").rfind("bytes=", 0), 0u);
}

// Nothing appears outside the save folder; the scenario's own folder holds
// only what the test made.
void NothingOutside(const DlRun& run) {
  const fs::path root = run.scenario->dir;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string p = it->path().string();
    if (p.rfind(run.saveFolder, 0) == 0 || p.rfind(run.filesFolder, 0) == 0) continue;
    if (it->path().filename().string().rfind("home-", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    EXPECT_TRUE(p == root.string() + "/job.json") << "made outside the save folder: " << p;
  }
  EXPECT_FALSE(FileExists("/tmp/quen-escape-abs.bin"));
}


const std::vector<std::string> kSlow = {"--chunk-size=65536", "--chunk-delay-ms=60"};

// Each file fetched by one GET, and one final report.
void EachFileOnce(const DlRun& run) {
  for (const char* served : {"lane0.bin", "lane1.bin", "lane2.bin", "lane3.bin", "lane4.bin", "lane5.bin"})
    EXPECT_EQ(GetsOf(run, served).size(), 1u) << served;
  EXPECT_EQ(ReportsOf(run.reports, "_quendl_complete_all").size(), 1u);
}

// Each redirected file: its GETs in order, the first answered with the
// redirect, the last with the file; the cookie only on the job's origin.
void RedirectsFollowed(const DlRun& run) {
  struct Expect {
    const char* served;
    const char* first;
    std::size_t gets;
    bool cookieAtTarget;
  };
  const std::vector<Expect> expected = {
      {"r301.bin", "301", 2, true}, {"r302.bin", "302", 2, true}, {"r303.bin", "303", 2, true},
      {"r307.bin", "307", 2, true}, {"r308.bin", "308", 2, true}, {"relative.bin", "302", 2, true},
      {"tenhops.bin", "307", 11, true}, {"elsewhere.bin", "302", 2, false},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.served);
    const auto gets = GetsOf(run, e.served);
    ASSERT_EQ(gets.size(), e.gets);
    EXPECT_EQ(gets.front()["status"].AsText(), e.first);
    EXPECT_EQ(gets.back()["status"].AsText(), "200");
    EXPECT_EQ(gets.back()["path"].AsText(), std::string("/files/") + e.served);
    EXPECT_EQ(Header(gets.front(), "Cookie"), "session=system");
    EXPECT_EQ(Header(gets.back(), "Cookie"), e.cookieAtTarget ? "session=system" : "");
  }
  const auto far = GetsOf(run, "elsewhere.bin");
  ASSERT_FALSE(far.empty());
  EXPECT_EQ(Header(far.back(), "Host").rfind("localhost:", 0), 0u);
}

void LoopEndsAfterTenRedirects(const DlRun& run) { EXPECT_EQ(GetsOf(run, "loop.bin").size(), 11u); }

void NothingFetchedOverPlainHttp(const DlRun& run) {
  const auto gets = GetsOf(run, "down.bin");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0]["status"].AsText(), "302");
}

// The range goes to where the redirect leads, and the file continues there.
void RangeFollowsTheRedirect(const DlRun& run) {
  const auto gets = GetsOf(run, "moved.bin");
  ASSERT_EQ(gets.size(), 2u);
  for (const auto& g : gets) EXPECT_EQ(Header(g, "Range"), "bytes=1000000-");
  EXPECT_EQ(gets[0]["status"].AsText(), "307");
  EXPECT_EQ(gets[1]["status"].AsText(), "206");
}

const DownloadCase kCases[] = {
    {"FourFilesAtOnce",
     {{"lane0.bin", 2 * kMiB, Outcome::Equal, "/~chunk_delay_ms=5"},
      {"lane1.bin", 3 * kMiB + 1, Outcome::Equal, "/~chunk_delay_ms=5"},
      {"sub/lane2.bin", kMiB, Outcome::Equal, "/~chunked/~chunk_delay_ms=5"},
      {"lane3.bin", 0},
      {"lane4.bin", 2 * kMiB - 7, Outcome::Equal, "/~chunk_delay_ms=5"},
      {"sub/lane5.bin", kMiB, Outcome::Equal, "/~chunk_delay_ms=5"}},
     kRunToEnd, 6, 0, false, 2, "en", false, false, {}, false, EachFileOnce, 4},
    {"ByLengthChunkedSubFoldersAndQuery",
     {{"length.bin", 3 * kMiB},
      {"chunked.bin", 3 * kMiB + 17, Outcome::Equal, "/~chunked"},
      {"sub/dir/nested.bin", kMiB},
      {"query.bin", 2 * kMiB, Outcome::Equal, "", "?id=7"},
      {"empty.bin", 0}},
     kRunToEnd, 5, 0, false, 2, "en", true, false, {}, false, QueryCarriesFileSize},
    {"HttpsWithTestCA",
     {{"secure.bin", 3 * kMiB}, {"chunked.bin", kMiB, Outcome::Equal, "/~chunked"}},
     kRunToEnd, 2, 0, false, 2, "en", false, false, {}, true},
    {"PartialLocalFileResumedWithRange",
     {{"partial.bin", 3 * kMiB, Outcome::Equal, "", "", Local::Head, 1000000}},
     {"select", "Resume", "press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false,
     [](const DlRun& run) { ExpectOneRangedGet(run, "partial.bin", 1000000, "206"); }},
    {"ServerIgnoringRangeRewritesFromStart",
     {{"ignored.bin", 3 * kMiB, Outcome::Equal, "/~no_range", "", Local::Head, 1000000}},
     {"select", "Resume", "press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false,
     [](const DlRun& run) { ExpectOneRangedGet(run, "ignored.bin", 1000000, "200"); }},
    // The existing-file dialog, each of its choices.
    {"ExistingFileOverwrite",
     {{"exists.bin", 2 * kMiB, Outcome::Equal, "", "", Local::Other, 3 * kMiB}},
     {"press", "Start", "press", "Overwrite", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false, OneGetWithoutRange},
    {"ExistingFileResume",
     {{"exists.bin", 2 * kMiB, Outcome::Equal, "", "", Local::Head, 700000}},
     {"press", "Start", "press-in", "Alert", "Resume", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false,
     [](const DlRun& run) { ExpectOneRangedGet(run, "exists.bin", 700000, "206"); }},
    {"ExistingFileSkip",
     {{"exists.bin", 2 * kMiB, Outcome::Untouched, "", "", Local::Other, 5000}, {"other.bin", kMiB}},
     {"press", "Start", "press-in", "Alert", "Cancel", "wait-enabled", "Start", "close", "wait-exit"},
     1, 1, false, 2, "en", false, false, {}, false, NoGet},
    // Save As opens the toolkit's file chooser with the name selected
    // without its extension: typing replaces it ("copy.bin").
    {"ExistingFileSaveAs",
     {{"exists.bin", 2 * kMiB, Outcome::SavedAs, "", "", Local::Other, 5000}},
     {"press", "Start", "press", "Save As...", "window", "^Save As", "key", "^Save As", "ctrl+a", "key",
      "^Save As", "c", "key", "^Save As", "o", "key", "^Save As", "p", "key", "^Save As", "y", "key", "^Save As",
      "period", "key", "^Save As", "b", "key", "^Save As", "i", "key", "^Save As", "n", "press", "Save",
      "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false, SavedAsCopy},
    {"CutBodyThenRetry",
     {{"cut.bin", 3 * kMiB, Outcome::Equal, "/~close_after=1000000/~times=1"}},
     {"press", "Start", "press", "Retry", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false, RetriedWithRange},
    {"TermWhileNetworkErrorDialogShows",
     {{"cut.bin", 3 * kMiB, Outcome::Failed, "/~close_after=1000000/~times=1"}},
     {"press", "Start", "wait-enabled", "Retry", "term", "wait-exit"},
     -1, -1, true, 2, "en", false, false, {}, false, EndedWithZero<DlRun>},
    // A size line without a size is no last chunk: the network question,
    // given up here; the file is failed, unreported and counted incomplete.
    {"ChunkSizeLineWithoutDigitsGivenUp",
     {{"badline.bin", 2 * kMiB, Outcome::Failed, "/~bad_chunk_after=1000000"}, {"next.bin", kMiB}},
     {"press", "Start", "press", "Cancel", "wait-enabled", "Start", "close", "wait-exit"},
     1, 1, false},
    // ... and on a resumed file the partial bytes stay as they were.
    {"ChunkSizeLineWithoutDigitsLeavesThePartialFile",
     {{"badresume.bin", 2 * kMiB, Outcome::Untouched, "/~bad_chunk_line=/~bad_chunk_after=0", "", Local::Head,
       700000}},
     {"select", "Resume", "press", "Start", "press", "Cancel", "wait-enabled", "Start", "close", "wait-exit"},
     0, 1, false},
    // Whole answers that hold less than the job's size: failed at once,
    // without the network question, and counted incomplete.
    {"BodyShortOfTheJobSizeIsIncomplete",
     {{"short.bin", 2 * kMiB, Outcome::Failed, "/~end_after=1000000"},
      {"short-chunked.bin", 2 * kMiB, Outcome::Failed, "/~chunked/~end_after=1000000"},
      {"whole.bin", kMiB}},
     kRunToEnd, 1, 2, false, 2, "en", false, false, {}, false,
     [](const DlRun& run) {
       EXPECT_EQ(GetsOf(run, "short.bin").size(), 1u);
       EXPECT_EQ(GetsOf(run, "short-chunked.bin").size(), 1u);
       EXPECT_FALSE(FileExists(run.saveFolder + "/short.bin")) << "known short before a byte";
     }},
    {"NotFoundGivenUpNextFileDownloads",
     {{"gone.bin", -1, Outcome::Failed}, {"next.bin", kMiB}},
     {"press", "Start", "press", "Cancel", "wait-enabled", "Start", "close", "wait-exit"},
     1, 1, false},
    {"NamesLeavingTheSaveFolderTouchNothingOutside",
     {{"../escape-up.bin", 1000, Outcome::Failed},
      {"/tmp/quen-escape-abs.bin", 1000, Outcome::Failed},
      {"a/../../quen-escape-dots.bin", 1000, Outcome::Failed},
      {"inside.bin", 1000}},
     {"press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     1, 3, false, 2, "en", false, false, {}, false, NothingOutside},
    // After finished: Close ticked by the job closes the window by itself.
    {"AfterFinishedCloseEndsTheWindow",
     {{"auto.bin", kMiB}, {"auto2.bin", 1000}},
     {"press", "Start", "wait-exit"},
     2, 0, false, 0, "en", false, true},
    {"CloseMode0QuitMidFileSendsCancel",
     {{"slow.bin", 4 * kMiB, Outcome::Failed}, {"later.bin", kMiB, Outcome::Failed}},
     {"press", "Start", "wait-label", "slow.bin", "press", "Close", "press-in", "Alert", "Quit", "wait-exit"},
     -1, -1, true, 0, "en", false, false, kSlow, false, QuitInCloseDialog<DlRun>},
    {"CloseMode2QuitMidFileSendsCancel",
     {{"slow.bin", 4 * kMiB, Outcome::Failed}},
     {"press", "Start", "wait-label", "slow.bin", "press", "Close", "wait-exit"},
     -1, -1, true, 2, "en", false, false, kSlow},
    {"CloseMode1HidesAndKeepsGoing",
     {{"hidden.bin", 3 * kMiB}},
     {"press", "Start", "wait-label", "hidden.bin", "press", "Close", "job-text",
      "{\"product\":\"QuenDL\",\"property\":[{\"VelaCloseMode\":\"2\",\"ProgramTitle\":\"\","
      "\"DownloadReadBlockSize\":\"65536\",\"SetFolder\":\"\",\"DownloadCompleteURL\":\"$BASE/report\"}],\"files\":[]}",
      "window", "^QuenDL\\+$", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 1, "en", false, false, kSlow},
    // The server closes connections idle for a second; each answer waits
    // longer than that, so the report connection is closed between reports.
    // Every file is fetched once, the later ones on the kept connection.
    {"ServerClosingIdleConnectionsAfterOneSecond",
     {{"a.bin", kMiB, Outcome::Equal, "/~delay_ms=1200"},
      {"b.bin", kMiB, Outcome::Equal, "/~delay_ms=1200"},
      {"c.bin", 1000}},
     kRunToEnd, 3, 0, false, 2, "en", false, false, {"--keep-alive-timeout", "1"}, false,
     [](const DlRun& run) {
       for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
         const auto gets = GetsOf(run, name);
         ASSERT_EQ(gets.size(), 1u) << name;
         EXPECT_EQ(gets[0]["reused"].AsBool(), std::string(name) != "a.bin") << name;
       }
     }},
    // A server reachable over IPv6 only, named by its literal; the second
    // file resumes with a range over the same route.
    {"Ipv6OnlyServerByLiteral",
     {{"six.bin", 3 * kMiB}, {"resumed.bin", kMiB, Outcome::Equal, "", "", Local::Head, 1000}},
     {"select", "Resume", "press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     2, 0, false, 2, "en", false, false, {"--bind", "::1"}, false,
     [](const DlRun& run) { ExpectOneRangedGet(run, "resumed.bin", 1000, "206"); }, 0, "[::1]"},
    {"RedirectsFollowed",
     {{"r301.bin", 1000, Outcome::Equal, "/~redirect=301"},
      {"r302.bin", kMiB, Outcome::Equal, "/~redirect=302"},
      {"r303.bin", 1000, Outcome::Equal, "/~redirect=303"},
      {"r307.bin", 1000, Outcome::Equal, "/~redirect=307"},
      {"r308.bin", 1000, Outcome::Equal, "/~redirect=308"},
      {"relative.bin", 1000, Outcome::Equal, "/~redirect=302/~relative"},
      {"tenhops.bin", 1000, Outcome::Equal, "/~redirect=307/~hops=10"},
      {"elsewhere.bin", 1000, Outcome::Equal, "/~redirect=302/~to=http:localhost"}},
     kRunToEnd, 8, 0, false, 2, "en", false, false, {}, false, RedirectsFollowed},
    {"RedirectLoopFailsTheFile",
     {{"loop.bin", 1000, Outcome::Failed, "/~redirect=302/~loop"}, {"after.bin", 1000}},
     kRunToEnd, 1, 1, false, 2, "en", false, false, {}, false, LoopEndsAfterTenRedirects},
    {"HttpsRedirectedToHttpRefused",
     {{"down.bin", 1000, Outcome::Failed, "/~redirect=302/~to=http:127.0.0.1"}, {"kept.bin", 1000}},
     kRunToEnd, 1, 1, false, 2, "en", false, false, {}, true, NothingFetchedOverPlainHttp},
    {"ResumeAfterRedirect",
     {{"moved.bin", 3 * kMiB, Outcome::Equal, "/~redirect=307/~relative", "", Local::Head, 1000000}},
     {"select", "Resume", "press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     1, 0, false, 2, "en", false, false, {}, false, RangeFollowsTheRedirect},
    {"KoreanWindow",
     {{"자료 파일.bin", 2 * kMiB}, {"second.bin", 100}},
     {"press", "전송시작", "wait-enabled", "전송시작", "close", "wait-exit"},
     2, 0, false, 2, "ko"},
};

INSTANTIATE_TEST_SUITE_P(Download, DownloadSystemTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder a job sets is used for its run but never remembered: the next
// run whose job names none saves where the user's own folder is.
TEST(DownloadRemembered, AJobsFolderIsNotRememberedForTheNextRun) {
  TransferScenario s;
  const std::string files = s.Path("files");
  fs::create_directories(files);
  s.MakeFile("files/one.bin", kMiB, 1);
  s.MakeFile("files/two.bin", kMiB, 2);
  const std::string chosen = s.Path("chosen");
  fs::create_directories(chosen);
  ReferenceServer server({"--files", files});
  ASSERT_TRUE(server.IsUp());
  auto jobFor = [&](const std::string& name, const std::string& folder) {
    JobText job("QuenDL");
    job.Property("DownloadReadBlockSize", JobText::Str("65536"))
        .Property("ProgramTitle", JobText::Str(""))
        .Property("VelaCloseMode", JobText::Str("2"))
        .Property("SetFolder", JobText::Str(folder))
        .File({{"url", JobText::Str(server.Url("/files/" + name))},
               {"name", JobText::Str(name)},
               {"size", JobText::Str(std::to_string(kMiB))},
               {"charset", JobText::Str("UTF-8")}});
    return s.WriteJob(job, name + ".json");
  };
  HostOptions options;
  options.product = "QuenDL";
  options.home = s.Path("home");
  const HostRun first =
      s.Run(options, {"job", jobFor("one.bin", chosen), "press", "Start", "wait-enabled", "Start", "close",
                      "wait-exit"});
  EXPECT_EQ(first.status, "0") << first.out << first.err;
  EXPECT_EQ(Sha256OfFile(chosen + "/one.bin"), Sha256OfFile(files + "/one.bin"));
  const HostRun second =
      s.Run(options, {"job", jobFor("two.bin", ""), "press", "Start", "wait-enabled", "Start", "close",
                      "wait-exit"});
  EXPECT_EQ(second.status, "0") << second.out << second.err;
  EXPECT_FALSE(fs::exists(chosen + "/two.bin"));
}

}  // namespace
