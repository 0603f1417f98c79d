// Sends a window's reports to the server off the GUI thread, one after the
// other in the order they were handed over, so a slow or silent report page
// never freezes the window. The fields are taken on the GUI thread when the
// report is due; only the exchange runs here. The connection is kept
// between reports; a report is sent again, on a new connection, only when
// its kept connection turns out closed or reset before the report's last
// byte was written: a server that read it may have acted on it.
//
// The sender outlives its window: the application drains it after the
// window has gone (Drain), so a quit loses no report that was due.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "net/ConnectionKeeper.h"

class HttpConnection;

struct ReportRequest {
  wxString url;       // absolute http:// or https:// URL
  wxString charset = "Default";
  wxString cookie;
  wxString userAgent;
  std::vector<std::pair<wxString, wxString>> fields;  // empty values are left out

  void Add(const wxString& name, const wxString& value) { fields.emplace_back(name, value); }
};

class ReportSender {
public:
  ReportSender();
  // Cuts off at once what is still queued or under way; Drain first to
  // let it go out.
  ~ReportSender();
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;

  // False, sending nothing, when the URL is not an absolute http(s) URL.
  bool Send(ReportRequest request);
  // Waits until every queued report has been answered or failed, at most
  // limitMs; returns whether the queue ran empty.
  bool Flush(int limitMs);
  // The end of the process: waits until every queued report has been
  // answered or has failed on its connection's own limits. Only the
  // backstop (limitMs) or endNow(), asked every kEndPollMs, cut it short;
  // then the rest is dropped and the exchange under way aborted. Returns
  // whether everything went out.
  bool Drain(int limitMs, const std::function<bool()>& endNow);
  // Drops what is queued and aborts the exchange under way; later reports
  // are refused.
  void CutOff();

  static constexpr int kEndPollMs = 100;

  // One blocking exchange on the lease's connection, on the calling thread;
  // true on a 2xx answer whose body was read (a body that runs to the close
  // is not waited for).
  static bool Post(const ReportRequest& request, ConnectionKeeper::Lease& lease);
  static bool IsReportUrl(const wxString& url);

private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<ReportRequest> m_queue;
  bool m_busy = false;
  bool m_quit = false;
  HttpConnection* m_current = nullptr;
  ConnectionKeeper m_keeper;
  std::thread m_thread;
};
