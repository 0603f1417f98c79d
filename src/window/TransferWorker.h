// What both workers do alike: the joinable thread, the stop and cancel
// requests that end a blocked exchange at once, the network-error question
// and row posting. The transfer itself is the subclass's Entry().
//
// A stop never waits on the network: RequestCancel()/RequestStop() set the
// flag, release every question (a waiting Ask returns its stopped answer)
// and abort every exchange registered with ExchangeGuard, so a connect, a
// TLS handshake or a read from a silent server fails at once and the worker
// sees the flag.
//
// Lanes: a worker may move several files at once (RunLanes), each lane on
// its own thread with its own exchange. The stop flags, the questions and
// the window are shared; questions go to the window one at a time.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <wx/string.h>
#include <wx/thread.h>

#include "hostlink/TransferCodes.h"
#include "hostlink/TransferRowText.h"
#include "hostlink/WorkerQuestion.h"
#include "net/ConnectionKeeper.h"
#include "os/files/FileIdentity.h"
#include "window/TransferRecord.h"

class HttpConnection;
class wxEvtHandler;

class TransferWorker : public wxThread {
public:
  explicit TransferWorker(wxEvtHandler* window);
  ~TransferWorker() override;

  // GUI thread. Cancel: the current file becomes "stopped" and resumes at
  // the next start (Pause, Remove, closing). Stop: the worker ends without
  // touching anything more (the window is going away).
  void RequestCancel();
  void RequestStop();
  bool IsCancelRequested() const { return m_cancel.load(); }
  bool IsStopRequested() const { return m_stop.load(); }
  bool ShouldEnd() const { return IsCancelRequested() || IsStopRequested(); }

  // GUI thread: the window's answer; false when nothing waits for it.
  bool AnswerNetworkError(int code) { return m_networkQuestion.Answer(code); }
  // Lanes with a question that wait until the open one is answered.
  int GetQueuedQuestions() const { return m_queuedQuestions.load(); }
  const WorkerQuestion& GetNetworkQuestion() const { return m_networkQuestion; }

  // Milliseconds of a steady clock, for progress and elapsed times.
  static std::int64_t NowMs();

  // Set by the window before Run: where the worker's events go (the
  // window's mailbox, so a stop can apply them before anything else runs).
  void PostTo(wxEvtHandler* target) { m_window = target; }

  // Set by the window before Run: tells its end-of-work event from a
  // stopped predecessor's.
  void SetGeneration(int generation) { m_generation = generation; }
  int GetGeneration() const { return m_generation; }

  // Set by the window before Run: how many files move at once (the job's
  // ConcurrentFiles), kept within 1..kMaxConcurrentFiles.
  static constexpr int kMaxConcurrentFiles = 8;
  void SetConcurrentFiles(int count);
  int GetConcurrentFiles() const { return m_concurrentFiles; }

protected:
  // Holds an exchange for a stop to abort; aborts it at once when a stop
  // came first.
  class ExchangeGuard {
  public:
    ExchangeGuard(TransferWorker& worker, HttpConnection& connection);
    ~ExchangeGuard();
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

  private:
    TransferWorker& m_worker;
    HttpConnection& m_connection;
  };

  // Posts EVT_TRANSFER_NETWORK_ERROR and waits for the answer; a stop or
  // cancel answers ANSWER_GIVE_UP at once (and `stopped` tells it apart).
  // A lane waits here while another lane's question is open.
  WorkerAnswer AskNetworkError();
  // Any question, asked when no other lane's question is open, so the
  // window never shows two at once; the answer is the asking lane's.
  WorkerAnswer AskInTurn(WorkerQuestion& question, const wxCommandEvent& event);
  // A target (a local path, a name on a server) is written by one lane at a
  // time: two lanes on one file would mix their bytes. Claim waits while
  // another lane holds the key; false when a stop came first (nothing held).
  // Keys are compared as given: the caller brings them into one form (a
  // canonical path, a name folded as the server folds it).
  class TargetClaim {
  public:
    explicit TargetClaim(TransferWorker& worker) : m_worker(worker) {}
    ~TargetClaim() { Release(); }
    TargetClaim(const TargetClaim&) = delete;
    TargetClaim& operator=(const TargetClaim&) = delete;
    bool Claim(const wxString& key);
    // A local file is opened for writing here: `open` runs once no other
    // lane holds the file `path` names now, and the file it opened is then
    // held by its identity until Release (or the next OpenHeld). So a
    // spelling the key cannot tell apart (a link, letter case on a file
    // system that folds it, another mount) still never lets two lanes write
    // one file. False when `open` fails, when the opened file turns out to
    // be another lane's, or when a stop came first.
    bool OpenHeld(const wxString& path, const std::function<bool()>& open);
    void Release();

  private:
    void ReleaseFile();

    TransferWorker& m_worker;
    wxString m_key;
    bool m_held = false;
    FileIdentity m_file;
    bool m_fileHeld = false;
  };
  // Runs lane(0) on this thread and lane(1..n-1) on threads of their own,
  // n the concurrent-file count, and returns once every lane has ended.
  void RunLanes(const std::function<void(int lane)>& lane);
  // Posts EVT_TRANSFER_ROW with the row's text; the event's number carries
  // `sequence` (0: none), which the window hands back once it applied the row.
  void PostRow(const TransferRowText& row, bool withFileName, int sequence = 0);
  // The row of a record: its index, sizes and status, with the texts given.
  static TransferRowText RowOf(const TransferRecord& record, const wxString& url,
                               const wxString& fullPath, std::int64_t elapsedMs, const wxString& rate);
  // The rate text a lane's row carries; called with every row the lane
  // posts while bytes move (nowMs: the row's time), with the lane's own new
  // rate or none. With one lane, its own; with more, the sum of the current
  // rates of the lanes that move bytes now, so the window's rate line tells
  // what the work moves as a whole. A lane that posted no row for longer
  // than the rate window (ProgressMeter::kRatePeriodMs) is stalled and
  // counts nothing. Empty stays empty: no rate is due.
  wxString SummedRate(int lane, const wxString& ownRate, float bytesPerSecond, std::int64_t nowMs);
  // The lane moves no bytes now (its file ended, it asks a question, a stop
  // came): its rate counts no more.
  void ClearLaneRate(int lane);
  // EVT_TRANSFER_REPORT for a finished file, with its index and action.
  void PostReport(std::int32_t index, const wxString& action);
  // EVT_TRANSFER_ALL_DONE, once, when no file is left, whatever stop came
  // meanwhile: the work has ended and its final report is due.
  void PostAllDone();
  // Questions the subclass asks besides the network error are released by
  // a stop too.
  virtual void ReleaseQuestions() {}

  wxEvtHandler* GetWindow() const { return m_window; }
  // The worker's connections kept between its exchanges.
  ConnectionKeeper& Keeper() { return m_keeper; }

private:
  void AbortExchange();
  void ReleaseTargetWaits();

  wxEvtHandler* m_window;
  int m_generation = 0;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_stop{false};
  WorkerQuestion m_networkQuestion{ANSWER_GIVE_UP};
  int m_concurrentFiles = 1;
  std::mutex m_targetLock;
  std::condition_variable m_targetFreed;
  std::set<wxString> m_targets;  // claimed keys; guarded by m_targetLock
  std::set<FileIdentity> m_files;  // files opened by lanes; guarded by m_targetLock
  // One lane at a time between looking at a file and holding it.
  std::mutex m_openLock;
  std::mutex m_rateLock;
  struct LaneRate {
    float bytesPerSecond = 0.0f;
    std::int64_t lastRowMs = 0;
    bool moving = false;
  };
  std::vector<LaneRate> m_laneRates;  // by lane; guarded by m_rateLock
  // Held by the lane whose question is open.
  std::mutex m_questionTurn;
  std::atomic<int> m_queuedQuestions{0};
  std::mutex m_exchangeLock;
  // One per lane that is in an exchange.
  std::multiset<HttpConnection*> m_exchanges;
  // Shared by the lanes: each lease is one lane's alone.
  ConnectionKeeper m_keeper;
};
