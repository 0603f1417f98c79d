// A cancel (Pause, Remove) or a stop (Close) ends the real upload and
// download workers soon while the first exchange is blocked: on a server
// that takes the request and never answers, and on a name whose lookup
// never ends (a resolver of the test's own that reads queries and stays
// silent, in a child process with its own /etc/resolv.conf).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/event.h>

#include "SilentPeers.h"
#include "download/DLPModuleThread.h"
#include "download/DownloadWorkerHost.h"
#include "upload/ULPModuleThread.h"
#include "upload/UploadWorkerHost.h"
#include "support/TestEnv.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: a stop must end the worker well within this on a loaded machine.
constexpr auto kStopBound = std::chrono::seconds(3);
constexpr auto kSafety = std::chrono::seconds(20);  // to reach the blocked state

wxString W(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// One file to upload; the answers and rows go nowhere, as none is expected.
class UploadHost : public wxEvtHandler, public UploadWorkerHost {
public:
  UploadHost(const std::string& url, const std::string& path) {
    m_record.url = W(url);
    m_record.action = W(url);
    m_record.path = W(path);
    m_record.size = 5;
    m_record.charset = "UTF-8";
    m_record.targetPath = "/in";
  }
  bool NextFile(UploadFileRecord& record, const std::set<std::int32_t>& settled) override {
    if (settled.count(0)) return false;
    record = m_record;
    return true;
  }
  void SetServerName(const UploadFileRecord&, const wxString&) override {}
  void SetResult(const UploadFileRecord&, const UploadFileResult&) override {}
  std::vector<std::pair<wxString, wxString>> GetPostData(std::int32_t) override { return {}; }
  UploadRequestSettings GetRequestSettings(std::int32_t) override { return {}; }

private:
  UploadFileRecord m_record;
};

class DownloadHost : public wxEvtHandler, public DownloadWorkerHost {
public:
  DownloadHost(const std::string& url, const std::string& folder) : m_folder(folder) {
    m_record.url = W(url);
    m_record.name = "f.bin";
    m_record.size = 5;
    m_record.charset = "UTF-8";
  }
  bool NextFile(DownloadFileRecord& record, const PostedStatuses&) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_handedOut) return false;
    m_handedOut = true;
    record = m_record;
    return true;
  }
  wxString GetSaveFolderForWorker() override { return W(m_folder); }
  std::int32_t GetExistingFileOptionForWorker() override { return EXISTING_OVERWRITE; }
  DownloadJobSettings GetJobSettingsForWorker(std::int32_t) override { return {}; }
  void KeepSavePath(std::int32_t, const wxString&, bool) override {}

private:
  std::mutex m_lock;
  bool m_handedOut = false;
  DownloadFileRecord m_record;
  std::string m_folder;
};

enum class Module { Upload, Download };
enum class Request { Cancel, Stop };

std::string Name(Module m, Request r) {
  return std::string(m == Module::Upload ? "upload" : "download") +
         (r == Request::Cancel ? ", Pause or Remove" : ", Close");
}

// Runs the module's worker on url, asks for the end once `blocked` holds,
// and tells what went wrong ("" when the worker ended within the bound).
std::string StopWhenBlocked(Module module, Request request, const std::string& url,
                            const std::function<bool()>& blocked, milliseconds into = milliseconds(300),
                            const std::function<void()>& onBlocked = nullptr) {
  TempDir dir;
  const std::string file = dir.Path() + "/up.bin";
  std::ofstream(file, std::ios::binary) << "hello";
  UploadHost uploadHost(url, file);
  DownloadHost downloadHost(url, dir.Path());
  std::unique_ptr<TransferWorker> worker;
  if (module == Module::Upload) worker = std::make_unique<ULPModuleThread>(&uploadHost, uploadHost, 65536, 8192);
  else worker = std::make_unique<DLPModuleThread>(&downloadHost, downloadHost, false);
  if (worker->Run() != wxTHREAD_NO_ERROR) return "the worker did not start";

  std::string failure;
  const auto end = Clock::now() + kSafety;
  while (!blocked()) {
    if (!worker->IsAlive()) {
      failure = "the worker ended before it was blocked";
      break;
    }
    if (Clock::now() > end) {
      failure = "the worker never reached the blocked state";
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  if (failure.empty()) {
    if (onBlocked) onBlocked();
    std::this_thread::sleep_for(into);  // well into the wait
    if (!worker->IsAlive()) failure = "the worker ended before the stop";
  }
  if (request == Request::Cancel) worker->RequestCancel();
  else worker->RequestStop();
  const auto stopped = Clock::now();
  while (failure.empty() && worker->IsAlive()) {
    if (Clock::now() - stopped > kStopBound) failure = "the worker was still running 3 s after the stop";
    std::this_thread::sleep_for(milliseconds(10));
  }
  ReportEarly(failure);
  worker->Wait();
  return failure;
}

const Module kModules[] = {Module::Upload, Module::Download};
const Request kRequests[] = {Request::Cancel, Request::Stop};

}  // namespace

TEST(WorkerStop, EndsSoonWhileTheServerNeverAnswers) {
  for (Module m : kModules) {
    for (Request r : kRequests) {
      SCOPED_TRACE(Name(m, r));
      StalledServer server;
      EXPECT_EQ(StopWhenBlocked(m, r, server.Url("/f.bin?id=1"), [&] { return server.RequestSeen(); }), "");
    }
  }
}

TEST(WorkerStop, EndsSoonWhileTheNameLookupHangs) {
  for (Module m : kModules) {
    for (Request r : kRequests) {
      SCOPED_TRACE(Name(m, r));
      const IsolatedRun run = RunWithSilentDns([&](SilentDns& dns) {
        return StopWhenBlocked(m, r, "http://stop-bound.test:8080/f.bin?id=1", [&] { return dns.Queries() > 0; });
      });
      if (run.skipped) GTEST_SKIP() << "no private mount namespace here: " << run.failure;
      EXPECT_EQ(run.failure, "");
    }
  }
}

TEST(WorkerStop, EndsSoonWhileProbingTheServerAfterAReceiveTimeOut) {
  // The worker's receive waits 30 s for the answer, then probes the server
  // with a connect of its own; the server by then takes no more connects,
  // so the probe would wait about 31 s more.
  StalledServer server;
  bool clogged = false;
  EXPECT_EQ(StopWhenBlocked(Module::Download, Request::Cancel, server.Url("/f.bin?id=1"),
                            [&] { return server.RequestSeen(); }, milliseconds(33000),
                            [&] { clogged = server.Clog(); }),
            "");
  EXPECT_TRUE(clogged);
}
