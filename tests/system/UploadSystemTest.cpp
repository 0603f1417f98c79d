// The real upload module, driven the way a user drives it (buttons pressed
// by their labels), sends real files to the reference server on loopback.
// Every stored file is compared with its source by SHA-256; the request log
// shows what travelled, the report log what the server was told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "TransferScenario.h"
#include "support/ReferenceServer.h"
#include "TestCertificates.h"  // tests/net

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

enum class Outcome { Stored, Failed };

struct UpFile {
  std::string name;              // below the scenario's "src" folder
  std::int64_t size;             // bytes on disk; -1: no file at all
  Outcome outcome = Outcome::Stored;
  std::int64_t announced = -1;   // size in the job; -1: the real size
  std::string switches = "";     // URL switches before /upload, e.g. "/~refuse"
  std::int64_t preStored = 0;    // bytes the server holds already
};

// The recorded run, for the case's own checks.
struct UpRun {
  std::vector<JsonValue> requests;
  std::vector<JsonValue> reports;
  HostRun host;
};

struct UploadCase {
  const char* name;
  std::vector<UpFile> files;
  // Steps after the job is fed; "$BASE" stands for the server's address.
  std::vector<std::string> steps;
  std::int64_t pieceSize = 2 * kMiB;
  const char* resume = "false";
  int closeMode = 2;
  const char* lang = "en";
  // Counts of the final complete_all report; -1: none expected.
  int complete = -1;
  int incomplete = -1;
  bool cancelReport = false;
  std::vector<std::string> serverArgs = {};
  bool https = false;
  std::function<void(const UpRun&)> check = nullptr;
  int concurrentFiles = 0;  // the job's ConcurrentFiles; 0: not in the job
  const char* host = "127.0.0.1";  // in the job's URLs; "[::1]" with --bind ::1
  const char* reportPath = "/report";  // the job's CompleteURL path (switches first)
};

// Start, and the end of the work seen as Start being enabled again.
const std::vector<std::string> kRunToEnd = {"press", "Start", "wait-enabled", "Start"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kQuitMode2 = {"close", "wait-exit"};

std::string Src(const std::string& name) { return "src/" + name; }

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class UploadSystemTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadSystemTest, StoredFilesAndReportsAreAsTheUserExpects) {
  const UploadCase& c = GetParam();
  TransferScenario s;
  std::vector<std::string> serverArgs = c.serverArgs;
  if (c.https) {
    const auto& certs = TestCertificates::Get();
    serverArgs.insert(serverArgs.end(), {"--cert", certs.goodChain, "--key", certs.key});
  }
  ReferenceServer server(serverArgs);
  ASSERT_TRUE(server.IsUp());
  const std::string scheme = c.https ? "https" : "http";

  JobText job("QuenUL");
  job.Property("Resume", JobText::Str(c.resume))
      .Property("UploadDataSize", JobText::Str(std::to_string(c.pieceSize)))
      .Property("FileBufferSize", JobText::Str("8192"))
      .Property("useragent", JobText::Str("quen system test"))
      .Property("ProgramTitle", JobText::Str(""))
      .Property("CompleteURL", JobText::Str(server.Url(c.reportPath, scheme, c.host)))
      .Property("VelaCloseMode", JobText::Str(std::to_string(c.closeMode)));
  if (c.concurrentFiles > 0) job.Property("ConcurrentFiles", JobText::Str(std::to_string(c.concurrentFiles)));
  for (unsigned i = 0; i < c.files.size(); ++i) {
    const UpFile& f = c.files[i];
    std::string path = s.Path(Src(f.name));
    if (f.size >= 0) path = s.MakeFile(Src(f.name), f.size, 100 + i);
    if (f.preStored > 0) {
      // The head of the same bytes, as an earlier run would have left it.
      std::filesystem::create_directories(server.store + "/in");
      TransferScenario head;
      std::filesystem::copy_file(head.MakeFile("h", f.preStored, 100 + i), server.store + "/in/" + f.name);
    }
    const std::int64_t announced = f.announced >= 0 ? f.announced : f.size;
    job.File({{"url", JobText::Str(server.Url("/page.html", scheme, c.host))},
              {"action", JobText::Str(server.Url(f.switches + "/upload", scheme, c.host))},
              {"path", JobText::Str(path)},
              {"size", JobText::Str(std::to_string(announced))},
              {"cookie", JobText::Str("session=system")},
              {"charset", JobText::Str("UTF-8")},
              {"target_path", JobText::Str("/in")}});
  }
  job.PostData("user", "tester").PostData("token", "42");

  HostOptions options;
  options.lang = c.lang;
  if (c.https) options.env.emplace_back("SSL_CERT_FILE", TestCertificates::Get().caFile);
  UpRun run;
  run.host = s.RunJob(options, job, c.steps, server.Url("", scheme, c.host));
  EXPECT_EQ(run.host.status, "0") << run.host.out << run.host.err;
  run.requests = ParseJsonLines(server.LogLines());
  run.reports = ParseJsonLines(server.ReportLines());

  for (unsigned i = 0; i < c.files.size(); ++i) {
    const UpFile& f = c.files[i];
    SCOPED_TRACE(f.name);
    const std::string stored = server.store + "/in/" + f.name;
    if (f.outcome == Outcome::Stored) {
      EXPECT_EQ(Sha256OfFile(stored), Sha256OfFile(s.Path(Src(f.name))));
    } else if (f.size >= 0 && FileExists(stored)) {
      // A failed file is never complete on the server by accident.
      EXPECT_NE(Sha256OfFile(stored), Sha256OfFile(s.Path(Src(f.name))));
    }
    // A per-file report exactly for the stored ones.
    int reported = 0;
    for (const auto& r : ReportsOf(run.reports, "_quenul_complete"))
      if (Field(r, "_quenul_filename") == f.name) {
        ++reported;
        EXPECT_EQ(Field(r, "_quenul_status"), "3004");
        EXPECT_EQ(Field(r, "_quenul_sendbytes"), std::to_string(f.size));
        EXPECT_EQ(Field(r, "_quenul_file_savefilename"), f.name);
        EXPECT_EQ(Field(r, "_quenul_file_offset"), std::to_string(f.size));
      }
    EXPECT_EQ(reported, f.outcome == Outcome::Stored ? 1 : 0);
  }
  // A piece on the wire is exactly what its head announced.
  for (const auto& r : WithAction(run.requests, "attachFile"))
    if (!r["cut"].AsBool() && r["status"].AsText() != "0") {
      EXPECT_EQ(Header(r, "Content-Length"), r["body_bytes"].AsText());
    }

  const auto all = ReportsOf(run.reports, "_quenul_complete_all");
  if (c.complete >= 0) {
    ASSERT_FALSE(all.empty()) << run.host.out;
    const JsonValue& last = all.back();
    EXPECT_EQ(Field(last, "_quenul_total_count"), std::to_string(c.files.size()));
    EXPECT_EQ(Field(last, "_quenul_complete_count"), std::to_string(c.complete));
    EXPECT_EQ(Field(last, "_quenul_incomplete_count"), std::to_string(c.incomplete));
  }
  EXPECT_EQ(ReportsOf(run.reports, "_quenul_cancel").size(), c.cancelReport ? 1u : 0u) << run.host.out;
  if (c.check) c.check(run);
}

// Three pieces of 2, 2 and 1 MiB for the big file, one empty piece for the
// empty one, each carrying every form field.
void ThreePiecesAndOneEmpty(const UpRun& run) {
  const auto pieces = WithAction(run.requests, "attachFile");
  ASSERT_EQ(pieces.size(), 4u);
  const std::int64_t expected[] = {2 * kMiB, 2 * kMiB, 1 * kMiB, 0};
  const char* names[] = {"five.bin", "five.bin", "five.bin", "empty.bin"};
  const char* sizes[] = {"5242880", "5242880", "5242880", "0"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i]["file"]["bytes"].AsText(), std::to_string(expected[i]));
    EXPECT_EQ(FieldNames(pieces[i]),
              (std::vector<std::string>{"_action", "_filename", "_filesize", "_folder", "user", "token"}));
    EXPECT_EQ(Field(pieces[i], "_filename"), names[i]);
    EXPECT_EQ(Field(pieces[i], "_filesize"), sizes[i]);
    EXPECT_EQ(Field(pieces[i], "_folder"), "/in");
    EXPECT_EQ(Field(pieces[i], "user"), "tester");
    EXPECT_EQ(Header(pieces[i], "Content-Length"), pieces[i]["body_bytes"].AsText());
    EXPECT_EQ(Header(pieces[i], "Cookie"), "session=system");
  }
  for (const auto& info : WithAction(run.requests, "getFileInfo")) EXPECT_FALSE(HasField(info, "_newname"));
  // Per-file reports carry the server's result fields.
  const auto done = ReportsOf(run.reports, "_quenul_complete");
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(Field(done[0], "_quenul_filesize"), "5242880");
  EXPECT_EQ(Field(done[0], "_quenul_folder"), "/in");
  EXPECT_EQ(Field(done[0], "_quenul_file_code"), "0000");
  EXPECT_EQ(Field(done[0], "_quenul_file_progress"), "100");
  EXPECT_EQ(Field(done[0], "_quenul_file_savepath"), "/in/five.bin");
  EXPECT_FALSE(Field(done[0], "_quenul_file_session").empty());
}

// The server held 3 MiB: one getFileInfo with _newname, one piece of the rest.
void ResumedAfterHeldPart(const UpRun& run) {
  const auto infos = WithAction(run.requests, "getFileInfo");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(Field(infos[0], "_newname"), "held.bin");
  EXPECT_EQ(infos[0]["file_offset"].AsText(), std::to_string(3 * kMiB));
  const auto pieces = WithAction(run.requests, "attachFile");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]["file"]["bytes"].AsText(), std::to_string(2 * kMiB));
  EXPECT_EQ(pieces[0]["file"]["offset_before"].AsText(), std::to_string(3 * kMiB));
}

// Paused mid-file: the second getFileInfo names the stored file as
// _newname and the upload goes on where the server stands.
void PausedThenResumed(const UpRun& run) {
  const auto infos = WithAction(run.requests, "getFileInfo");
  ASSERT_GE(infos.size(), 2u);
  EXPECT_FALSE(HasField(infos[0], "_newname"));
  EXPECT_EQ(Field(infos[1], "_newname"), "paused.bin");
  EXPECT_GT(std::stoll(infos[1]["file_offset"].AsText()), 0);
  for (const auto& r : run.requests) EXPECT_EQ(r["stored"].AsText().find("(1)"), std::string::npos);
}

// The cut piece is followed by a getFileInfo that resumes after the bytes
// that arrived.
void ResumedAfterCut(const UpRun& run) {
  const auto pressed = OutputValues(run.host.out, "pressed");
  ASSERT_EQ(pressed.size(), 2u) << run.host.out;
  EXPECT_EQ(pressed[1].rfind("Retry(", 0), 0u) << run.host.out;
  const auto infos = WithAction(run.requests, "getFileInfo");
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(Field(infos[1], "_newname"), "cut.bin");
}

// Each piece goes on the connection its getFileInfo came on.
void PiecesOnKeptConnections(const UpRun& run) {
  const auto pieces = WithAction(run.requests, "attachFile");
  ASSERT_EQ(pieces.size(), 3u);
  for (const auto& piece : pieces) EXPECT_TRUE(piece["reused"].AsBool());
}

// The refused file is asked a bounded number of times, never stored whole.
void RefusedABoundedNumberOfTimes(const UpRun& run) {
  int refused = 0;
  for (const auto& r : WithAction(run.requests, "attachFile"))
    if (r["code"].AsText() == "1004") ++refused;
  EXPECT_GE(refused, 1);
  EXPECT_LE(refused, 10);
}

// Each of the three pieces refused once: every refusal is followed by the
// same piece again, and the count of refusals starts anew with each piece.
void EachPieceRefusedOnce(const UpRun& run) {
  const auto pieces = WithAction(run.requests, "attachFile");
  ASSERT_EQ(pieces.size(), 6u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i]["file"]["offset_before"].AsText(), std::to_string(static_cast<std::int64_t>(i / 2) * kMiB));
    EXPECT_EQ(pieces[i].HasMember("code"), i % 2 == 0);  // only errors carry one
    if (i % 2 == 0) {
      EXPECT_EQ(pieces[i]["code"].AsText(), "1004");
    }
  }
}

// A file that is not there is never asked about.
void MissingNeverAsked(const UpRun& run) {
  for (const auto& r : run.requests) EXPECT_NE(Field(r, "_filename"), "missing.bin");
}

// third.bin, moved to the top, went first; the others followed in order.
void SentInListOrder(const UpRun& run) {
  std::vector<std::string> asked;
  for (const auto& info : WithAction(run.requests, "getFileInfo")) asked.push_back(Field(info, "_filename"));
  EXPECT_EQ(asked, (std::vector<std::string>{"third.bin", "first.bin", "second.bin"})) << run.host.out;
}

// A short file sends no piece that would pad it (nothing beyond its bytes).
void NoPaddedPiece(const UpRun& run) {
  for (const auto& r : WithAction(run.requests, "attachFile"))
    if (Field(r, "_filename") == "short.bin") {
      EXPECT_LT(std::stoll(r["file_offset"].AsText()), 3 * kMiB);
    }
}

// Four files at once: the first four in the list are asked about before
// any file's last piece is taken and the fifth only after, no byte is stored
// twice, and one final report comes.
void FourFilesUnderWayTogether(const UpRun& run) {
  std::vector<std::string> asked;  // getFileInfo names before the first file's end
  bool oneEnded = false;
  std::map<std::string, std::int64_t> stored;
  for (const auto& r : run.requests) {
    const std::string name = Field(r, "_filename");
    if (Field(r, "_action") == "getFileInfo" && !oneEnded) asked.push_back(name);
    if (Field(r, "_action") != "attachFile") continue;
    stored[name] += std::stoll(r["file"]["stored_bytes"].AsText());
    if (stored[name] == 2 * kMiB) oneEnded = true;
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"lane0.bin", "lane1.bin", "lane2.bin", "lane3.bin"})) << run.host.out;
  EXPECT_EQ(stored.size(), 6u);
  for (const auto& file : stored) EXPECT_EQ(file.second, 2 * kMiB) << file.first;
  EXPECT_EQ(ReportsOf(run.reports, "_quenul_complete_all").size(), 1u);
}

// Slow pieces (the server waits before each answer) give time to act
// mid-file; 256 KiB pieces of a 4 MiB file.
const std::vector<std::string> kSlow = {"--delay-ms=250"};


// POSTs answered with a redirect, by path and status.
std::vector<JsonValue> Redirected(const UpRun& run, const std::string& status) {
  std::vector<JsonValue> found;
  for (const auto& r : run.requests)
    if (r["method"].AsText() == "POST" && r["status"].AsText() == status) found.push_back(r);
  return found;
}

// Each 307 or 308 sent the same request, body and all, to its Location:
// getFileInfo and the first piece of each file once, and the report; the
// cookie only where the job's origin is.
void PostRedirectsFollowed(const UpRun& run) {
  const auto r307 = Redirected(run, "307");
  const auto r308 = Redirected(run, "308");
  // getFileInfo and the first piece of a.bin; of b.bin; every report.
  EXPECT_EQ(r307.size(), 2u);
  EXPECT_GE(r308.size(), 3u);
  for (const auto& r : r307) EXPECT_GT(std::stoll(r["body_bytes"].AsText()), 0);
  for (const auto& r : WithAction(run.requests, "attachFile")) EXPECT_EQ(r["path"].AsText(), "/upload");
  for (const auto& r : WithAction(run.requests, "getFileInfo")) {
    EXPECT_EQ(r["path"].AsText(), "/upload");
    EXPECT_EQ(Header(r, "Cookie"), "session=system");
  }
  for (const auto& r : run.requests) EXPECT_NE(r["method"].AsText(), "GET");
}

void PostNeverTurnedIntoGet(const UpRun& run) {
  EXPECT_FALSE(Redirected(run, "302").empty());
  for (const auto& r : run.requests) EXPECT_NE(r["method"].AsText(), "GET");
  EXPECT_TRUE(WithAction(run.requests, "attachFile").empty());
}

const UploadCase kCases[] = {
    {"FiveMiBAndEmptyInTwoMiBPieces",
     {{"five.bin", 5 * kMiB}, {"empty.bin", 0}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 0, false, {}, false, ThreePiecesAndOneEmpty},
    {"ResumesWhatTheServerHolds",
     {{"held.bin", 5 * kMiB, Outcome::Stored, -1, "", 3 * kMiB}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "true", 2, "en", 1, 0, false, {}, false, ResumedAfterHeldPart},
    {"PauseMidFileThenStart",
     {{"paused.bin", 4 * kMiB}},
     Then({"press", "Start", "wait-label", "paused.bin", "press", "Pause", "wait-enabled", "Start"},
          Then(kRunToEnd, kQuitMode2)),
     256 * 1024, "false", 2, "en", 1, 0, false, kSlow, false, PausedThenResumed},
    {"CutMidPieceThenRetry",
     {{"cut.bin", 3 * kMiB, Outcome::Stored, -1, "/~close_after=1000000/~skip=1/~times=3"}},
     Then({"press", "Start", "press", "Retry", "wait-enabled", "Start"}, kQuitMode2),
     2 * kMiB, "false", 2, "en", 1, 0, false, {}, false, ResumedAfterCut},
    {"CutMidPieceGivenUpNextFileGoes",
     {{"lost.bin", 3 * kMiB, Outcome::Failed, -1, "/~close_after=1000000/~skip=1/~times=3"}, {"next.bin", kMiB}},
     Then({"press", "Start", "press", "Cancel", "wait-enabled", "Start"}, kQuitMode2),
     2 * kMiB, "false", 2, "en", 1, 1, false},
    {"RefusingServerFailsOnlyThatFile",
     {{"first.bin", kMiB}, {"refused.bin", kMiB, Outcome::Failed, -1, "/~refuse"}, {"last.bin", kMiB}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 1, false, {}, false, RefusedABoundedNumberOfTimes},
    {"EachPieceRefusedOnceStillStored",
     {{"thrice.bin", 3 * kMiB, Outcome::Stored, -1, "/~refuse_once=0:1048576:2097152"}},
     Then(kRunToEnd, kQuitMode2),
     kMiB, "false", 2, "en", 1, 0, false, {}, false, EachPieceRefusedOnce},
    {"MissingFileFailsOthersUpload",
     {{"before.bin", kMiB}, {"missing.bin", -1, Outcome::Failed, 1000}, {"after.bin", kMiB}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 1, false, {}, false, MissingNeverAsked},
    {"ShortFileFailsOthersUpload",
     {{"short.bin", 2 * kMiB + 5, Outcome::Failed, 3 * kMiB}, {"whole.bin", kMiB}},
     Then(kRunToEnd, kQuitMode2),
     kMiB, "false", 2, "en", 1, 1, false, {}, false, NoPaddedPiece},
    // A quit (SIGTERM) while the network-error dialog waits for the user.
    {"TermWhileNetworkErrorDialogShows",
     {{"cut.bin", 3 * kMiB, Outcome::Failed, -1, "/~close_after=1000000/~skip=1/~times=3"}},
     {"press", "Start", "wait-enabled", "Retry", "term", "wait-exit"},
     2 * kMiB, "false", 2, "en", -1, -1, true, {}, false, EndedWithZero<UpRun>},
    // SIGTERM after a network-error dialog has retried by its countdown
    // still quits.
    {"TermAfterAnsweredNetworkError",
     {{"cut.bin", 3 * kMiB, Outcome::Stored, -1, "/~close_after=1000000/~skip=1/~times=3"}},
     {"press", "Start", "wait-enabled", "Retry", "wait-enabled", "Start", "term", "wait-exit"},
     2 * kMiB, "false", 2, "en", 1, 0, false, {}, false, EndedWithZero<UpRun>},
    // SIGTERM mid-file is a quit: the cancel report goes out.
    {"TermMidFileIsAQuit",
     {{"big.bin", 4 * kMiB, Outcome::Failed}},
     {"press", "Start", "wait-label", "big.bin", "term", "wait-exit"},
     256 * 1024, "false", 2, "en", -1, -1, true, kSlow, false, EndedWithZero<UpRun>},
    // Close mode 0: the close dialog asks; Quit while a file is unfinished
    // sends the cancel report with the counts.
    {"CloseMode0QuitMidFileSendsCancel",
     {{"big.bin", 4 * kMiB, Outcome::Failed}, {"later.bin", kMiB, Outcome::Failed}},
     {"press", "Start", "wait-label", "big.bin", "press", "Close", "press-in", "Alert", "Quit", "wait-exit"},
     256 * 1024, "false", 0, "en", -1, -1, true, kSlow, false, QuitInCloseDialog<UpRun>},
    // Close mode 2 quits without asking, with the cancel report.
    {"CloseMode2QuitMidFileSendsCancel",
     {{"big.bin", 4 * kMiB, Outcome::Failed}},
     {"press", "Start", "wait-label", "big.bin", "press", "Close", "wait-exit"},
     256 * 1024, "false", 2, "en", -1, -1, true, kSlow},
    // Close mode 1 hides the window and the upload goes on; a later job
    // brings it back, finished.
    {"CloseMode1HidesAndKeepsGoing",
     {{"hidden.bin", 4 * kMiB}},
     {"press", "Start", "wait-label", "hidden.bin", "press", "Close", "job-text",
      "{\"product\":\"QuenUL\",\"property\":[{\"VelaCloseMode\":\"2\",\"ProgramTitle\":\"\",\"CompleteURL\":\"$BASE/report\"}],\"files\":[]}",
      "window", "^QuenUL\\+$", "wait-enabled", "Start", "close", "wait-exit"},
     256 * 1024, "false", 1, "en", 1, 0, false, kSlow},
    {"HttpsWithTestCA",
     {{"secure.bin", 3 * kMiB}, {"small.bin", 1000}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 0, false, {}, true},
    // The third row clicked and moved to the top before Start: the files go
    // in the order the list shows. Rows are 25 pixels high below a 25-pixel
    // header; the third one's middle lies 203 pixels below the window's top.
    {"MovedToTheTopGoesFirst",
     {{"first.bin", 1000}, {"second.bin", 2000}, {"third.bin", 3000}},
     {"click", "^QuenUL\\+$", "100", "203", "press", "▲", "press", "▲",
      "press", "Start", "wait-enabled", "Start", "close", "wait-exit"},
     2 * kMiB, "false", 2, "en", 3, 0, false, {}, false, SentInListOrder},
    // The server closes connections idle for a second; each answer waits
    // longer than that, so the report connection is closed between reports.
    {"ServerClosingIdleConnectionsAfterOneSecond",
     {{"a.bin", kMiB, Outcome::Stored, -1, "/~delay_ms=1200"},
      {"b.bin", kMiB, Outcome::Stored, -1, "/~delay_ms=1200"},
      {"c.bin", 1000}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 3, 0, false, {"--keep-alive-timeout", "1"}, false, PiecesOnKeptConnections},
    {"FourFilesAtOnce",
     {{"lane0.bin", 2 * kMiB}, {"lane1.bin", 2 * kMiB}, {"lane2.bin", 2 * kMiB}, {"lane3.bin", 2 * kMiB},
      {"lane4.bin", 2 * kMiB}, {"lane5.bin", 2 * kMiB}},
     Then(kRunToEnd, kQuitMode2),
     256 * 1024, "false", 2, "en", 6, 0, false, {}, false, FourFilesUnderWayTogether, 4},
    // A server reachable over IPv6 only, named by its literal, over TLS
    // with the address checked against the certificate's IP entry.
    {"Ipv6OnlyServerByLiteral",
     {{"six.bin", 3 * kMiB}, {"small.bin", 1000}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 0, false, {"--bind", "::1"}, true, nullptr, 0, "[::1]"},
    {"PostRedirects307And308Followed",
     {{"a.bin", 3 * kMiB, Outcome::Stored, -1, "/~redirect=307"},
      {"b.bin", 1000, Outcome::Stored, -1, "/~redirect=308/~relative"}},
     Then(kRunToEnd, kQuitMode2),
     2 * kMiB, "false", 2, "en", 2, 0, false, {}, false, PostRedirectsFollowed, 0, "127.0.0.1",
     "/~redirect=308/report"},
    // A 302 to a POST is no success: the network question, never a GET.
    {"PostRedirect302IsAFailure",
     {{"moved.bin", 1000, Outcome::Failed, -1, "/~redirect=302"}},
     {"press", "Start", "wait-enabled", "Retry", "term", "wait-exit"},
     2 * kMiB, "false", 2, "en", -1, -1, true, {}, false, PostNeverTurnedIntoGet},
    {"KoreanWindow",
     {{"한글 파일.bin", 3 * kMiB}, {"second.bin", 100}},
     {"press", "전송시작", "wait-enabled", "전송시작", "close", "wait-exit"},
     2 * kMiB, "false", 2, "ko", 2, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploadSystemTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
