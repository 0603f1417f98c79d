// What both workers do alike: the joinable thread, the stop and cancel
// requests that end a blocked exchange at once, the network-error question
// and row posting. The transfer itself is the subclass's Entry().
//
// A stop never waits on the network: RequestCancel()/RequestStop() set the
// flag, release every question (a waiting Ask returns its stopped answer)
// and abort the exchange registered with ExchangeGuard, so a connect, a TLS
// handshake or a read from a silent server fails at once and the worker
// sees the flag.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include <wx/thread.h>

#include "hostlink/TransferCodes.h"
#include "hostlink/TransferRowText.h"
#include "hostlink/WorkerQuestion.h"
#include "net/ConnectionKeeper.h"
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
  };

  // Posts EVT_TRANSFER_NETWORK_ERROR and waits for the answer; a stop or
  // cancel answers ANSWER_GIVE_UP at once (and `stopped` tells it apart).
  WorkerAnswer AskNetworkError();
  // Posts EVT_TRANSFER_ROW with the row's text; the event's number carries
  // `sequence` (0: none), which the window hands back once it applied the row.
  void PostRow(const TransferRowText& row, bool withFileName, int sequence = 0);
  // The row of a record: its index, sizes and status, with the texts given.
  static TransferRowText RowOf(const TransferRecord& record, const wxString& url,
                               const wxString& fullPath, std::int64_t elapsedMs, const wxString& rate);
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

  wxEvtHandler* m_window;
  int m_generation = 0;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_stop{false};
  WorkerQuestion m_networkQuestion{ANSWER_GIVE_UP};
  std::mutex m_exchangeLock;
  HttpConnection* m_exchange = nullptr;
  ConnectionKeeper m_keeper;
};
