// The real module, pressed by its labels, against servers written by
// others: an upload page in PHP under `php -S` (tests/system/php), whose
// own multipart parser reads every request, and nginx serving downloads
// with its own Range handling. Reports go to a PHP page and are read back
// from it. Each case is skipped, with the reason, only when a server
// program cannot start.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "PhpServer.h"
#include "TransferScenario.h"
#include "os/processes/ChildProcess.h"
#include "support/LoopbackPorts.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string SourceDir() {
  const char* d = std::getenv("QUEN_SOURCE_DIR");
  return d ? d : "";
}

// php -S with the checked-in upload and report pages and a store folder.
class PhpPages {
public:
  bool Start(std::string& why) {
    for (const char* page : {"upload.php", "report.php"}) {
      const std::string text = ReadText(SourceDir() + "/tests/system/php/" + page);
      if (text.empty()) {
        why = std::string("page not found: ") + page + " (QUEN_SOURCE_DIR)";
        return false;
      }
      m_server.Page(page, text);
    }
    fs::create_directories(m_server.Dir() + "/store");
    if (m_server.Start()) return true;
    why = m_server.Error();
    return false;
  }

  std::string Url(const std::string& path) const { return m_server.Url(path); }
  const std::string& Dir() const { return m_server.Dir(); }

private:
  PhpServer m_server;
};

// nginx from a config of its own: one process, everything it writes below
// `dir`, files served from `root`, below /slow/ at 768 KiB a second, and
// /report.php passed to `reports` (a URL), so the reports go to the site of
// the files, as the module requires.
class Nginx {
public:
  Nginx(std::string dir, std::string root, std::string reports = "")
      : m_dir(std::move(dir)), m_root(std::move(root)), m_reports(std::move(reports)) {}
  ~Nginx() {
    if (m_child && m_child->Terminate() && !m_child->Wait(10000)) m_child->Kill();
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool Start(std::string& why) {
    fs::create_directories(m_dir + "/temp");
    // A port taken between the probe and nginx's bind: another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
      fs::remove(m_dir + "/nginx.pid");
      m_port = loopback::FreePort();
      std::ofstream(m_dir + "/nginx.conf", std::ios::trunc) << Config();
      const std::vector<std::string> args = {"-p", m_dir, "-e", m_dir + "/error.log", "-c", m_dir + "/nginx.conf"};
      // Debian puts it in /usr/sbin, which a user's PATH may lack.
      bool started = false;
      for (const char* program : {"nginx", "/usr/sbin/nginx"}) {
        m_child = std::make_unique<ChildProcess>();
        m_child->SetOutput(ChildProcess::Output::Discard, ChildProcess::Output::Discard);
        if ((started = m_child->Start(program, args))) break;
      }
      if (!started) {
        why = "nginx is needed (scripts/setup installs nginx-light): " + m_child->ErrorText();
        return false;
      }
      // Safety limit only: it takes connections once it listens.
      // The pid file comes after the bind: a listener before it may be
      // another program's.
      for (int i = 0; i < 400 && m_child->IsRunning(); ++i) {
        if (FileExists(m_dir + "/nginx.pid") && loopback::Listening(m_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      m_child->Kill();
      m_child->Wait(5000);
      why = "nginx did not listen: " + ReadText(m_dir + "/error.log");
    }
    return false;
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

  // One access-log line: request line, status, Range header, body bytes.
  struct Access {
    std::string request, status, range;
    std::int64_t bytes = 0;
  };
  std::vector<Access> AccessLog() const {
    std::vector<Access> log;
    for (const auto& line : ReadLines(m_dir + "/access.log")) {
      std::istringstream in(line);
      Access a;
      std::string bytes;
      std::getline(in, a.request, '|');
      std::getline(in, a.status, '|');
      std::getline(in, a.range, '|');
      std::getline(in, bytes);
      a.bytes = bytes.empty() ? -1 : std::stoll(bytes);
      log.push_back(a);
    }
    return log;
  }

private:
  std::string Config() const {
    const std::string t = m_dir + "/temp/";
    std::ostringstream c;
    c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << m_dir << "/nginx.pid;\nerror_log " << m_dir << "/error.log info;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n  default_type application/octet-stream;\n"
      << "  log_format quen '$request|$status|$http_range|$body_bytes_sent';\n"
      << "  access_log " << m_dir << "/access.log quen;\n"
      << "  client_body_temp_path " << t << "body;\n  proxy_temp_path " << t << "proxy;\n"
      << "  fastcgi_temp_path " << t << "fastcgi;\n  uwsgi_temp_path " << t << "uwsgi;\n"
      << "  scgi_temp_path " << t << "scgi;\n"
      << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << m_root << ";\n"
      << "    location /slow/ { limit_rate 768k; }\n";
    if (!m_reports.empty()) c << "    location = /report.php { proxy_pass " << m_reports << "; }\n";
    c << "  }\n}\n";
    return c.str();
  }

  std::string m_dir;
  std::string m_root;
  std::string m_reports;
  int m_port = 0;
  std::unique_ptr<ChildProcess> m_child;
};

std::vector<JsonValue> Named(const std::vector<JsonValue>& requests, const std::string& action,
                             const std::string& name) {
  std::vector<JsonValue> found;
  for (const auto& r : WithAction(requests, action))
    if (r["stored"].AsText() == name || Field(r, "_filename") == name) found.push_back(r);
  return found;
}

// The page's log in short, for failure messages.
std::string Summary(const std::vector<JsonValue>& requests, const std::vector<JsonValue>& reports) {
  std::string text;
  for (const auto& r : requests)
    text += Field(r, "_action") + " " + Field(r, "_filename") + " newname=" + Field(r, "_newname") +
            " stored=" + r["stored"].AsText() + " before=" + r["offset_before"].AsText() +
            " piece=" + r["piece"].AsText() + " offset=" + r["file_offset"].AsText() + " " +
            r["answer"].AsText().substr(0, 40) + "\n";
  for (const auto& r : reports) text += "report " + Field(r, "_action") + "\n";
  return text;
}

// Every field of a per-file upload report, in order; the page answers
// every result tag, so none is empty.
const std::vector<std::string> kUploadReportFields = {
    "_action", "_quenul_filename", "_quenul_filesize", "_quenul_folder", "_quenul_sendbytes", "_quenul_status",
    "_quenul_file_code", "_quenul_file_offset", "_quenul_file_progress", "_quenul_file_session",
    "_quenul_file_index", "_quenul_file_origfilename", "_quenul_file_savefilename", "_quenul_file_filesize",
    "_quenul_file_folder", "_quenul_file_clientpath", "_quenul_file_savepath"};

// Start, Pause once paused.bin shows, Start again, and close when the work
// is over (first steps may come before, e.g. a radio to select). The module
// must end by itself, cleanly: a sanitizer report ends it with 1.
HostRun RunWithOnePause(TransferScenario& s, const HostOptions& options, const JobText& job,
                        std::vector<std::string> steps, const std::string& server) {
  for (const char* step : {"press", "Start", "wait-label", "paused.bin", "press", "Pause", "wait-enabled", "Start",
                           "press", "Start", "wait-enabled", "Pause", "wait-enabled", "Start", "close", "wait-exit"})
    steps.push_back(step);
  HostRun host = s.RunJob(options, job, steps, server);
  EXPECT_EQ(host.status, "0") << host.out << host.err;
  EXPECT_EQ(OutputValues(host.out, "exit"), std::vector<std::string>{"0"}) << host.err;
  return host;
}

struct UpFile {
  std::string name;
  std::int64_t size;
  std::int64_t held = 0;  // bytes the page's store holds before the run
  bool slow = false;      // the page waits before each piece's answer
};

// Resume setting on: a file the store holds part of continues where the
// store stands; a Pause mid-file and Start go on with the stopped file.
TEST(RealServerUpload, PhpPageStoresEveryFileWholeAndReadsTheReports) {
  PhpPages php;
  std::string why;
  if (!php.Start(why)) GTEST_SKIP() << why;
  const std::string store = php.Dir() + "/store";

  TransferScenario s;
  const std::vector<UpFile> files = {
      {"five.bin", 5 * kMiB + 321},
      {"empty.bin", 0},
      {"한글 파일.bin", 300000},
      {"held.bin", 4 * kMiB + 5, 3 * kMiB},
      {"paused.bin", 8 * kMiB + 7, 0, true},
  };
  JobText job("QuenUL");
  job.Property("Resume", JobText::Str("true"))
      .Property("UploadDataSize", JobText::Str(std::to_string(2 * kMiB)))
      .Property("FileBufferSize", JobText::Str("8192"))
      .Property("useragent", JobText::Str("quen real-server test"))
      .Property("ProgramTitle", JobText::Str(""))
      .Property("CompleteURL", JobText::Str(php.Url("/report.php")))
      .Property("VelaCloseMode", JobText::Str("2"));
  for (unsigned i = 0; i < files.size(); ++i) {
    const UpFile& f = files[i];
    const std::string path = s.MakeFile("src/" + f.name, f.size, 300 + i);
    // The head of the same bytes, as an earlier run would have left it.
    if (f.held > 0) fs::copy_file(s.MakeFile("head/" + f.name, f.held, 300 + i), store + "/" + f.name);
    job.File({{"url", JobText::Str(php.Url("/page.html"))},
              {"action", JobText::Str(php.Url(f.slow ? "/upload.php?delay_ms=1500" : "/upload.php"))},
              {"path", JobText::Str(path)},
              {"size", JobText::Str(std::to_string(f.size))},
              {"cookie", JobText::Str("session=php")},
              {"charset", JobText::Str("UTF-8")},
              {"target_path", JobText::Str("/in")}});
  }
  job.PostData("user", "tester");

  const HostRun host = RunWithOnePause(s, HostOptions(), job, {}, php.Url(""));
  const auto requests = ParseJsonLines(ReadLines(php.Dir() + "/upload-log.jsonl"));
  const auto reports = ParseJsonLines(ReadLines(php.Dir() + "/reports.jsonl"));

  for (unsigned i = 0; i < files.size(); ++i) {
    const UpFile& f = files[i];
    SCOPED_TRACE(f.name);
    SCOPED_TRACE(Summary(requests, reports));
    EXPECT_EQ(Sha256OfFile(store + "/" + f.name), Sha256OfFile(s.Path("src/" + f.name)));
    // The pieces, as PHP received them, follow each other without gap or
    // overlap, each at most 2 MiB, and end at the file's size.
    std::int64_t at = f.held;
    for (const auto& piece : Named(requests, "attachFile", f.name)) {
      EXPECT_EQ(piece["file_error"].AsText(), "0") << piece["answer"].AsText();
      EXPECT_EQ(piece["offset_before"].AsText(), std::to_string(at));
      EXPECT_LE(std::stoll(piece["piece"].AsText()), 2 * kMiB);
      EXPECT_EQ(Field(piece, "_filesize"), std::to_string(f.size));
      EXPECT_EQ(Field(piece, "_folder"), "/in");
      EXPECT_EQ(Field(piece, "user"), "tester");
      EXPECT_EQ(piece["cookie"].AsText(), "session=php");
      at += std::stoll(piece["piece"].AsText());
    }
    EXPECT_EQ(at, f.size);
    // With the resume setting, every question names the file to go on with.
    for (const auto& info : Named(requests, "getFileInfo", f.name)) EXPECT_EQ(Field(info, "_newname"), f.name);

    int reported = 0;
    for (const auto& r : ReportsOf(reports, "_quenul_complete")) {
      if (Field(r, "_quenul_filename") != f.name) continue;
      ++reported;
      EXPECT_EQ(Field(r, "_quenul_filesize"), std::to_string(f.size));
      EXPECT_EQ(Field(r, "_quenul_folder"), "/in");
      EXPECT_EQ(Field(r, "_quenul_sendbytes"), std::to_string(f.size));
      EXPECT_EQ(Field(r, "_quenul_status"), "3004");
      EXPECT_EQ(Field(r, "_quenul_file_code"), "0000");
      EXPECT_EQ(Field(r, "_quenul_file_offset"), std::to_string(f.size));
      EXPECT_EQ(Field(r, "_quenul_file_progress"), "100");
      EXPECT_EQ(Field(r, "_quenul_file_savefilename"), f.name);
      EXPECT_EQ(Field(r, "_quenul_file_savepath"), "/in/" + f.name);
      EXPECT_EQ(Field(r, "_quenul_file_origfilename"), f.name);
      EXPECT_EQ(Field(r, "_quenul_file_filesize"), std::to_string(f.size));
      EXPECT_EQ(FieldNames(r), kUploadReportFields);
      EXPECT_EQ(r["cookie"].AsText(), "session=php");
      EXPECT_EQ(r["agent"].AsText(), "quen real-server test");
    }
    EXPECT_EQ(reported, 1);
  }

  // Three pieces of 2, 2 and 1 MiB and 321 bytes; one empty piece.
  std::vector<std::string> fivePieces;
  for (const auto& p : Named(requests, "attachFile", "five.bin")) fivePieces.push_back(p["piece"].AsText());
  EXPECT_EQ(fivePieces, (std::vector<std::string>{"2097152", "2097152", "1048897"}));
  ASSERT_EQ(Named(requests, "attachFile", "empty.bin").size(), 1u);
  // The held file: asked once, answered 3 MiB, one piece of the rest.
  const auto heldInfo = Named(requests, "getFileInfo", "held.bin");
  ASSERT_EQ(heldInfo.size(), 1u);
  EXPECT_EQ(heldInfo[0]["file_offset"].AsText(), std::to_string(3 * kMiB));
  EXPECT_EQ(Named(requests, "attachFile", "held.bin").size(), 1u);
  // The paused file was asked about again after the Start.
  EXPECT_GE(Named(requests, "getFileInfo", "paused.bin").size(), 2u) << host.out;

  const auto all = ReportsOf(reports, "_quenul_complete_all");
  ASSERT_EQ(all.size(), 1u) << host.out;
  EXPECT_EQ(Field(all[0], "_quenul_total_count"), std::to_string(files.size()));
  EXPECT_EQ(Field(all[0], "_quenul_complete_count"), std::to_string(files.size()));
  EXPECT_EQ(Field(all[0], "_quenul_incomplete_count"), "0");
  EXPECT_EQ(FieldNames(all[0]), (std::vector<std::string>{"_action", "_quenul_total_count", "_quenul_complete_count",
                                                          "_quenul_incomplete_count"}));
  EXPECT_TRUE(ReportsOf(reports, "_quenul_cancel").empty());
}

// Resume setting off, and the store already holds other files of the same
// names: the page stores the uploads under fresh names, and the module
// sends its pieces, and after a Pause its next question, under the name
// the page gave.
TEST(RealServerUpload, PiecesGoUnderTheNameThePageGave) {
  PhpPages php;
  std::string why;
  if (!php.Start(why)) GTEST_SKIP() << why;
  const std::string store = php.Dir() + "/store";

  TransferScenario s;
  const std::vector<UpFile> files = {{"same.bin", kMiB + 3}, {"paused.bin", 8 * kMiB + 7, 0, true}};
  JobText job("QuenUL");
  job.Property("Resume", JobText::Str("false"))
      .Property("UploadDataSize", JobText::Str(std::to_string(2 * kMiB)))
      .Property("useragent", JobText::Str("quen real-server test"))
      .Property("ProgramTitle", JobText::Str(""))
      .Property("CompleteURL", JobText::Str(php.Url("/report.php")))
      .Property("VelaCloseMode", JobText::Str("2"));
  std::vector<std::string> othersBefore;
  for (unsigned i = 0; i < files.size(); ++i) {
    const UpFile& f = files[i];
    const std::string path = s.MakeFile("src/" + f.name, f.size, 500 + i);
    fs::copy_file(s.MakeFile("other/" + f.name, 5000, 600 + i), store + "/" + f.name);
    othersBefore.push_back(Sha256OfFile(store + "/" + f.name));
    job.File({{"url", JobText::Str(php.Url("/page.html"))},
              {"action", JobText::Str(php.Url(f.slow ? "/upload.php?delay_ms=1500" : "/upload.php"))},
              {"path", JobText::Str(path)},
              {"size", JobText::Str(std::to_string(f.size))},
              {"charset", JobText::Str("UTF-8")},
              {"target_path", JobText::Str("/in")}});
  }

  const HostRun host = RunWithOnePause(s, HostOptions(), job, {}, php.Url(""));
  const auto requests = ParseJsonLines(ReadLines(php.Dir() + "/upload-log.jsonl"));
  const auto reports = ParseJsonLines(ReadLines(php.Dir() + "/reports.jsonl"));

  for (unsigned i = 0; i < files.size(); ++i) {
    const UpFile& f = files[i];
    const std::string given = f.name.substr(0, f.name.size() - 4) + "(1).bin";
    SCOPED_TRACE(f.name);
    SCOPED_TRACE(Summary(requests, reports));
    EXPECT_EQ(Sha256OfFile(store + "/" + f.name), othersBefore[i]) << "the file already there is untouched";
    EXPECT_EQ(Sha256OfFile(store + "/" + given), Sha256OfFile(s.Path("src/" + f.name)));
    const auto pieces = Named(requests, "attachFile", given);
    ASSERT_FALSE(pieces.empty());
    for (const auto& piece : pieces) EXPECT_EQ(Field(piece, "_filename"), given);
    EXPECT_TRUE(Named(requests, "attachFile", f.name).empty());
    const auto done = ReportsOf(reports, "_quenul_complete");
    int reported = 0;
    for (const auto& r : done)
      if (Field(r, "_quenul_filename") == f.name) {
        ++reported;
        EXPECT_EQ(Field(r, "_quenul_file_savefilename"), given);
        EXPECT_EQ(Field(r, "_quenul_sendbytes"), std::to_string(f.size));
      }
    EXPECT_EQ(reported, 1);
  }
  // The first question about the paused file names nothing; the one after
  // the Start names the file the page gave, and it goes on there.
  std::vector<JsonValue> asked;
  for (const auto& info : WithAction(requests, "getFileInfo"))
    if (Field(info, "_filename") == "paused.bin") asked.push_back(info);
  ASSERT_GE(asked.size(), 2u) << host.out;
  EXPECT_FALSE(HasField(asked[0], "_newname"));
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_EQ(Field(asked[i], "_newname"), "paused(1).bin");
    EXPECT_EQ(asked[i]["stored"].AsText(), "paused(1).bin");
  }
  EXPECT_FALSE(FileExists(store + "/paused(2).bin"));

  const auto all = ReportsOf(reports, "_quenul_complete_all");
  ASSERT_EQ(all.size(), 1u) << host.out;
  EXPECT_EQ(Field(all[0], "_quenul_complete_count"), "2");
  EXPECT_TRUE(ReportsOf(reports, "_quenul_cancel").empty());
  EXPECT_EQ(Field(all[0], "_quenul_incomplete_count"), "0");
}

struct DlFile {
  std::string name;   // below the served folder; also the job's name
  std::int64_t size;
  std::string query = "";  // the URL's own query
  std::int64_t local = 0;  // bytes of its head on disk before the run
};

// Existing files resumed: a partial file continues with a Range request;
// a Pause mid-file over a slowed answer, then Start, continues the same way.
TEST(RealServerDownload, NginxServesEveryFileWholeAndResumesWithRanges) {
  PhpPages php;
  std::string why;
  if (!php.Start(why)) GTEST_SKIP() << why;
  TransferScenario s;
  const std::string served = s.Path("served");
  const std::string save = s.Path("save");
  fs::create_directories(served + "/slow");
  fs::create_directories(save);
  Nginx nginx(s.Path("nginx"), served, php.Url("/report.php"));
  if (!nginx.Start(why)) GTEST_SKIP() << why;

  const std::vector<DlFile> files = {
      {"plain.bin", 3 * kMiB + 123},
      {"empty.bin", 0},
      {"자료 파일.bin", kMiB + 1},
      {"partial.bin", 2 * kMiB, "?id=3", 700000},
      {"slow/paused.bin", 3 * kMiB + 99},
  };
  JobText job("QuenDL");
  job.Property("DownloadReadBlockSize", JobText::Str("65536"))
      .Property("FileBufferSize", JobText::Str("8192"))
      .Property("useragent", JobText::Str("quen real-server test"))
      .Property("UseFileSizeQueryString", "true")
      .Property("ProgramTitle", JobText::Str(""))
      .Property("DownloadCompleteURL", JobText::Str(nginx.Url("/report.php")))
      .Property("VelaCloseMode", JobText::Str("2"))
      .Property("SetFolder", JobText::Str(save));
  for (unsigned i = 0; i < files.size(); ++i) {
    const DlFile& f = files[i];
    s.MakeFile("served/" + f.name, f.size, 400 + i);
    if (f.local > 0) s.MakeFile("save/" + f.name, f.local, 400 + i);
    job.File({{"url", JobText::Str(nginx.Url("/" + f.name + f.query))},
              {"name", JobText::Str(f.name)},
              {"size", JobText::Str(std::to_string(f.size))},
              {"cookie", JobText::Str("session=nginx")},
              {"charset", JobText::Str("UTF-8")}});
  }

  HostOptions options;
  options.product = "QuenDL";
  const HostRun host = RunWithOnePause(s, options, job, {"select", "Resume"}, nginx.Url(""));
  const auto log = nginx.AccessLog();
  std::string logText;  // for failure messages
  for (const auto& a : log) logText += a.request + " " + a.status + " " + a.range + "\n";
  const auto reports = ParseJsonLines(ReadLines(php.Dir() + "/reports.jsonl"));

  for (const DlFile& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(Sha256OfFile(save + "/" + f.name), Sha256OfFile(served + "/" + f.name));
    const std::string base = f.name.substr(f.name.find_last_of('/') + 1);
    int reported = 0;
    for (const auto& r : ReportsOf(reports, "_quendl_complete")) {
      if (Field(r, "_quendl_filename") != base) continue;
      ++reported;
      EXPECT_EQ(Field(r, "_quendl_filesize"), std::to_string(f.size));
      EXPECT_EQ(Field(r, "_quendl_session"), "session=nginx");
      EXPECT_EQ(FieldNames(r), (std::vector<std::string>{"_action", "_quendl_session", "_quendl_filename",
                                                          "_quendl_filesize"}));
      EXPECT_EQ(r["agent"].AsText(), "quen real-server test");
      EXPECT_EQ(r["cookie"].AsText(), "session=nginx");
    }
    EXPECT_EQ(reported, 1);
  }

  // Percent escapes count alike in either letter case; the paths here are
  // in lower case.
  auto requestsFor = [&](const std::string& path) {
    std::vector<Nginx::Access> found;
    for (const auto& a : log)
      if (Lower(a.request).rfind("get " + Lower(path), 0) == 0) found.push_back(a);
    return found;
  };
  // The Korean name and its space travel percent-encoded, and nginx finds
  // the file by them.
  const auto korean = requestsFor("/%EC%9E%90%EB%A3%8C%20%ED%8C%8C%EC%9D%BC.bin");
  ASSERT_EQ(korean.size(), 1u) << logText;
  EXPECT_EQ(korean[0].status, "200");
  // The partial file: one request for the bytes after the local ones, the
  // local size in the query, answered 206 with the rest.
  const auto partial = requestsFor("/partial.bin");
  ASSERT_EQ(partial.size(), 1u) << logText;
  EXPECT_EQ(partial[0].request, "GET /partial.bin?id=3&_filesize=700000 HTTP/1.1");
  EXPECT_EQ(partial[0].range, "bytes=700000-");
  EXPECT_EQ(partial[0].status, "206");
  EXPECT_EQ(partial[0].bytes, 2 * kMiB - 700000);
  // The paused file: a first whole request, then one from where the local
  // file stood.
  const auto paused = requestsFor("/slow/paused.bin");
  ASSERT_GE(paused.size(), 2u) << logText << host.out;
  EXPECT_EQ(paused.front().range, "-");
  const auto& last = paused.back();
  ASSERT_EQ(last.range.rfind("bytes=", 0), 0u);
  const std::int64_t from = std::stoll(last.range.substr(6));
  EXPECT_LT(from, 3 * kMiB + 99);
  EXPECT_EQ(last.status, "206");
  EXPECT_EQ(last.bytes, 3 * kMiB + 99 - from);

  const auto all = ReportsOf(reports, "_quendl_complete_all");
  ASSERT_EQ(all.size(), 1u) << host.out;
  EXPECT_EQ(Field(all[0], "_quendl_total_count"), std::to_string(files.size()));
  EXPECT_EQ(Field(all[0], "_quendl_complete_count"), std::to_string(files.size()));
  EXPECT_EQ(Field(all[0], "_quendl_incomplete_count"), "0");
  EXPECT_EQ(FieldNames(all[0]), (std::vector<std::string>{"_action", "_quendl_total_count", "_quendl_complete_count",
                                                          "_quendl_incomplete_count"}));
  EXPECT_TRUE(ReportsOf(reports, "_quendl_cancel").empty());
}

}  // namespace
