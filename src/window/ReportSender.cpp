#include "window/ReportSender.h"

#include <algorithm>
#include <chrono>

#include "net/HttpConnection.h"
#include "net/QuenPOST.h"
#include "net/Redirect.h"
#include "net/UrlOrigin.h"

ReportSender::ReportSender() : m_thread([this] { Run(); }) {}

ReportSender::~ReportSender() {
  CutOff();
  m_thread.join();
}

void ReportSender::CutOff() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_quit = true;
    m_queue.clear();
    if (m_current) m_current->Abort();
  }
  m_wake.notify_all();
  m_idle.notify_all();
}

bool ReportSender::IsReportUrl(const wxString& url) {
  return UrlOrigin::IsWebUrl(url);
}

bool ReportSender::Send(ReportRequest request) {
  if (!IsReportUrl(request.url)) return false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_quit) return false;
    m_queue.push_back(std::move(request));
  }
  m_wake.notify_one();
  return true;
}

bool ReportSender::Flush(int limitMs) {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_idle.wait_for(lock, std::chrono::milliseconds(limitMs),
                         [this] { return m_queue.empty() && !m_busy; });
}

bool ReportSender::Drain(int limitMs, const std::function<bool()>& endNow) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const Clock::time_point now = Clock::now();
    const Clock::duration slice =
        now < end ? std::min<Clock::duration>(end - now, std::chrono::milliseconds(kEndPollMs))
                  : Clock::duration::zero();
    {
      std::unique_lock<std::mutex> lock(m_lock);
      if (m_idle.wait_for(lock, slice, [this] { return (m_queue.empty() && !m_busy) || m_quit; }))
        return !m_quit;
    }
    if (Clock::now() >= end || (endNow && endNow())) break;
  }
  CutOff();
  return false;
}

void ReportSender::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
    if (m_quit) return;
    ReportRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    // Where the report goes after the 307 and 308 answers so far; the
    // job's cookie only to the report URL's own origin.
    ReportRequest sent = request;
    int hops = 0;
    for (int attempt = 0;; ++attempt) {
      ConnectionKeeper::Lease lease(m_keeper, sent.url, ConnectionKeeper::ForAttempt(attempt));
      lock.lock();
      if (m_quit) break;
      m_current = &*lease;
      lock.unlock();
      const bool ok = Post(sent, lease);
      lock.lock();
      m_current = nullptr;
      if (!ok && !m_quit && Redirect::IsFollowed(lease->GetStatus(), /*isGet=*/false)) {
        wxString refusal;
        const wxString next = Redirect::Next(sent.url, lease->GetHeader("Location"), ++hops, refusal);
        if (!next.empty()) {
          sent.url = next;
          if (!Redirect::SameOrigin(next, request.url)) sent.cookie.clear();
          attempt = -1;
          lock.unlock();
          continue;
        }
      }
      // A report is not safe to repeat: once more on a new connection only
      // when the server had closed the kept one before it could read it.
      if (ok || attempt > 0 || m_quit || !lease.FailedUnread()) break;
      lock.unlock();
    }
    m_busy = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

bool ReportSender::Post(const ReportRequest& request, ConnectionKeeper::Lease& lease) {
  QuenPOST post;
  if (request.charset != "Default") post.SetCharset(request.charset);
  post.SetURL(request.url, wxString());
  for (const auto& field : request.fields) post.AddField(field.first, field.second);
  if (!lease.Open(true)) return false;
  HttpConnection& connection = *lease;
  post.SetPostHeaders(connection, post.GetBoundary(), request.cookie, request.userAgent,
                      post.GetContentLength());
  if (connection.SendRequestHead(false) != 0) return false;
  // Reports carry fields only; their values are already in the form's bytes.
  for (const PostPart& part : post.Parts()) {
    post.SetFieldIndex(part.GetFieldIndex());
    const std::string& value = part.GetValueBytes();
    if (connection.Send(part.GetHeaderBytes(), part.GetHeaderByteCount()) != 0) return false;
    if (!value.empty() && connection.Send(value.data(), static_cast<int>(value.size())) != 0)
      return false;
    if (connection.Send("\r\n", 2) != 0) return false;
  }
  const std::string closing = post.GetClosingBoundaryBytes();
  if (connection.Send(closing.data(), static_cast<int>(closing.size())) != 0) return false;
  if (!connection.IsResponseOk()) return false;
  // The answer's body is read when it is framed, so the connection can be
  // kept; one that runs to the close would hold the sender for nothing.
  if (!connection.GetHeader("Content-Length").empty() ||
      !connection.GetHeader("Transfer-Encoding").empty())
    connection.ReadBody(request.charset);
  return true;
}
